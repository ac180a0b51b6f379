/****************************************************************************
** Meta object code from reading C++ file 'StatusWindow.h'
**
** Created by: The Qt Meta Object Compiler version 68 (Qt 6.4.2)
**
** WARNING! All changes made in this file will be lost!
*****************************************************************************/

#include <memory>
#include "../../../src/foundation/StatusWindow.h"
#include <QtCore/qmetatype.h>
#if !defined(Q_MOC_OUTPUT_REVISION)
#error "The header file 'StatusWindow.h' doesn't include <QObject>."
#elif Q_MOC_OUTPUT_REVISION != 68
#error "This file was generated using the moc from 6.4.2. It"
#error "cannot be used with the include files from this version of Qt."
#error "(The moc has changed too much.)"
#endif

#ifndef Q_CONSTINIT
#define Q_CONSTINIT
#endif

// Gives frmStatus its run-time type information on top of QDialog, so that Qt can find its one
// slot by name or index and call it. The string and integer tables feed staticMetaObject. A call
// by index enters through qt_metacall, which lets QDialog take its share of the index range first,
// and ends in qt_static_metacall. Strings, table rows and switch cases refer to each other by
// position, so they must change together.
QT_BEGIN_MOC_NAMESPACE
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
namespace {
struct qt_meta_stringdata_frmStatus_t {
    uint offsetsAndSizes[6];
    char stringdata0[10];
    char stringdata1[16];
    char stringdata2[1];
};
// Offsets count from the start of the struct, so the size of the offset array is added: with six
// 4-byte uints, "cmdCancel_Click" sits at 24 + 10 = 34. Lengths leave out the terminating NUL.
#define QT_MOC_LITERAL(ofs, len) \
    uint(sizeof(qt_meta_stringdata_frmStatus_t::offsetsAndSizes) + ofs), len 
Q_CONSTINIT static const qt_meta_stringdata_frmStatus_t qt_meta_stringdata_frmStatus = {
    {
        QT_MOC_LITERAL(0, 9),  // "frmStatus"
        QT_MOC_LITERAL(10, 15),  // "cmdCancel_Click"
        QT_MOC_LITERAL(26, 0)   // ""
    },
    "frmStatus",
    "cmdCancel_Click",
    ""
};
#undef QT_MOC_LITERAL
} // unnamed namespace

// The header is 14 uints long, so the method row starts at 14; the row takes 6, which puts its
// parameter data at 20.
Q_CONSTINIT static const uint qt_meta_data_frmStatus[] = {

 // content:
      10,       // revision
       0,       // classname
       0,    0, // classinfo
       1,   14, // methods
       0,    0, // properties
       0,    0, // enums/sets
       0,    0, // constructors
       0,       // flags
       0,       // signalCount

 // slots: name, argc, parameters, tag, flags, initial metatype offsets
       1,    0,   20,    2, 0x08,    1 /* Private */,

 // slots: parameters
    QMetaType::Void,

       0        // eod
};

Q_CONSTINIT const QMetaObject frmStatus::staticMetaObject = { {
    QMetaObject::SuperData::link<QDialog::staticMetaObject>(),
    qt_meta_stringdata_frmStatus.offsetsAndSizes,
    qt_meta_data_frmStatus,
    qt_static_metacall,
    nullptr,
    qt_incomplete_metaTypeArray<qt_meta_stringdata_frmStatus_t,
        // Q_OBJECT / Q_GADGET
        QtPrivate::TypeAndForceComplete<frmStatus, std::true_type>,
        // method 'cmdCancel_Click'
        QtPrivate::TypeAndForceComplete<void, std::false_type>
    >,
    nullptr
} };

// Being a member lets it reach the private slot. The index is local to this class and starts at 0.
void frmStatus::qt_static_metacall(QObject *_o, QMetaObject::Call _c, int _id, void **_a)
{
    if (_c == QMetaObject::InvokeMetaMethod) {
        auto *_t = static_cast<frmStatus *>(_o);
        (void)_t;
        switch (_id) {
        case 0: _t->cmdCancel_Click(); break;
        default: ;
        }
    }
    (void)_a;
}

const QMetaObject *frmStatus::metaObject() const
{
    return QObject::d_ptr->metaObject ? QObject::d_ptr->dynamicMetaObject() : &staticMetaObject;
}

void *frmStatus::qt_metacast(const char *_clname)
{
    if (!_clname) return nullptr;
    if (!strcmp(_clname, qt_meta_stringdata_frmStatus.stringdata0))
        return static_cast<void*>(this);
    return QDialog::qt_metacast(_clname);
}

// A negative result means the call has been handled. If QDialog leaves 0, the slot runs and the
// result is -1; if it leaves 1, nothing runs here and 0 is passed on for a derived class.
int frmStatus::qt_metacall(QMetaObject::Call _c, int _id, void **_a)
{
    _id = QDialog::qt_metacall(_c, _id, _a);
    if (_id < 0)
        return _id;
    if (_c == QMetaObject::InvokeMetaMethod) {
        if (_id < 1)
            qt_static_metacall(this, _c, _id, _a);
        _id -= 1;
    } else if (_c == QMetaObject::RegisterMethodArgumentMetaType) {
        if (_id < 1)
            *reinterpret_cast<QMetaType *>(_a[0]) = QMetaType();
        _id -= 1;
    }
    return _id;
}
QT_WARNING_POP
QT_END_MOC_NAMESPACE
