/****************************************************************************
** Meta object code from reading C++ file 'ErrorReport.h'
**
** Created by: The Qt Meta Object Compiler version 68 (Qt 6.4.2)
**
** WARNING! All changes made in this file will be lost!
*****************************************************************************/

#include <memory>
#include "../../../src/foundation/ErrorReport.h"
#include <QtCore/qmetatype.h>
#if !defined(Q_MOC_OUTPUT_REVISION)
#error "The header file 'ErrorReport.h' doesn't include <QObject>."
#elif Q_MOC_OUTPUT_REVISION != 68
#error "This file was generated using the moc from 6.4.2. It"
#error "cannot be used with the include files from this version of Qt."
#error "(The moc has changed too much.)"
#endif

#ifndef Q_CONSTINIT
#define Q_CONSTINIT
#endif

// Lets Qt call the two button slots of the frmErrorReport dialog by number. It has no signals, so
// there are no emitting functions and no lookup from member pointer to index; control flows one
// way, from qt_metacall through qt_static_metacall into a slot. The slot order in the table, with
// cmdSend_Click at 0 and cmdCancel_Click at 1, has to match the switch.
QT_BEGIN_MOC_NAMESPACE
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
namespace {
// Eight numbers serve four strings. A method row names its slot by position in this list, so
// cmdSend_Click is 1 and cmdCancel_Click is 3.
struct qt_meta_stringdata_frmErrorReport_t {
    uint offsetsAndSizes[8];
    char stringdata0[15];
    char stringdata1[14];
    char stringdata2[1];
    char stringdata3[16];
};
// Adds the 32 bytes of the number table to a text offset: "cmdCancel_Click" at 30 is read from
// byte 62 of the struct.
#define QT_MOC_LITERAL(ofs, len) \
    uint(sizeof(qt_meta_stringdata_frmErrorReport_t::offsetsAndSizes) + ofs), len 
Q_CONSTINIT static const qt_meta_stringdata_frmErrorReport_t qt_meta_stringdata_frmErrorReport = {
    {
        QT_MOC_LITERAL(0, 14),  // "frmErrorReport"
        QT_MOC_LITERAL(15, 13),  // "cmdSend_Click"
        QT_MOC_LITERAL(29, 0),  // ""
        QT_MOC_LITERAL(30, 15)   // "cmdCancel_Click"
    },
    "frmErrorReport",
    "cmdSend_Click",
    "",
    "cmdCancel_Click"
};
#undef QT_MOC_LITERAL
} // unnamed namespace

// Two rows of six entries after the 14-entry header put the parameters at 14 + 12 = 26. Each slot
// needs only a return type there, so the second block is at 27. The signal count is 0, which makes
// Qt treat both methods as slots, not signals.
Q_CONSTINIT static const uint qt_meta_data_frmErrorReport[] = {

 // content:
      10,       // revision
       0,       // classname
       0,    0, // classinfo
       2,   14, // methods
       0,    0, // properties
       0,    0, // enums/sets
       0,    0, // constructors
       0,       // flags
       0,       // signalCount

 // slots: name, argc, parameters, tag, flags, initial metatype offsets
       1,    0,   26,    2, 0x08,    1 /* Private */,
       3,    0,   27,    2, 0x08,    2 /* Private */,

 // slots: parameters
    QMetaType::Void,
    QMetaType::Void,

       0        // eod
};

// After the class itself at entry 0, the type list has one void for each slot, at the positions 1
// and 2 given in their rows.
Q_CONSTINIT const QMetaObject frmErrorReport::staticMetaObject = { {
    QMetaObject::SuperData::link<QDialog::staticMetaObject>(),
    qt_meta_stringdata_frmErrorReport.offsetsAndSizes,
    qt_meta_data_frmErrorReport,
    qt_static_metacall,
    nullptr,
    qt_incomplete_metaTypeArray<qt_meta_stringdata_frmErrorReport_t,
        // Q_OBJECT / Q_GADGET
        QtPrivate::TypeAndForceComplete<frmErrorReport, std::true_type>,
        // method 'cmdSend_Click'
        QtPrivate::TypeAndForceComplete<void, std::false_type>,
        // method 'cmdCancel_Click'
        QtPrivate::TypeAndForceComplete<void, std::false_type>
    >,
    nullptr
} };

void frmErrorReport::qt_static_metacall(QObject *_o, QMetaObject::Call _c, int _id, void **_a)
{
    if (_c == QMetaObject::InvokeMetaMethod) {
        auto *_t = static_cast<frmErrorReport *>(_o);
        (void)_t;
        // The slots are private, but this function is a member of the class and may call them, so
        // a connection made by name still reaches them.
        switch (_id) {
        case 0: _t->cmdSend_Click(); break;
        case 1: _t->cmdCancel_Click(); break;
        default: ;
        }
    }
    (void)_a;
}

const QMetaObject *frmErrorReport::metaObject() const
{
    return QObject::d_ptr->metaObject ? QObject::d_ptr->dynamicMetaObject() : &staticMetaObject;
}

void *frmErrorReport::qt_metacast(const char *_clname)
{
    if (!_clname) return nullptr;
    // The name is compared as text, so the cast works without C++ run-time type information.
    if (!strcmp(_clname, qt_meta_stringdata_frmErrorReport.stringdata0))
        return static_cast<void*>(this);
    return QDialog::qt_metacast(_clname);
}

int frmErrorReport::qt_metacall(QMetaObject::Call _c, int _id, void **_a)
{
    // QDialog and its bases take their ids first; a negative result means that one of them has
    // dealt with the call.
    _id = QDialog::qt_metacall(_c, _id, _a);
    if (_id < 0)
        return _id;
    if (_c == QMetaObject::InvokeMetaMethod) {
        if (_id < 2)
            qt_static_metacall(this, _c, _id, _a);
        // Two slots are taken off: id 1 runs cmdCancel_Click and returns -1, while id 3 runs
        // nothing here and returns 1 for a derived class.
        _id -= 2;
    } else if (_c == QMetaObject::RegisterMethodArgumentMetaType) {
        if (_id < 2)
            *reinterpret_cast<QMetaType *>(_a[0]) = QMetaType();
        _id -= 2;
    }
    return _id;
}
QT_WARNING_POP
QT_END_MOC_NAMESPACE
