/****************************************************************************
** Meta object code from reading C++ file 'frmMain.h'
**
** Created by: The Qt Meta Object Compiler version 68 (Qt 6.4.2)
**
** WARNING! All changes made in this file will be lost!
*****************************************************************************/

#include <memory>
#include "../../../src/mainwindow/frmMain.h"
#include <QtCore/qmetatype.h>
#if !defined(Q_MOC_OUTPUT_REVISION)
#error "The header file 'frmMain.h' doesn't include <QObject>."
#elif Q_MOC_OUTPUT_REVISION != 68
#error "This file was generated using the moc from 6.4.2. It"
#error "cannot be used with the include files from this version of Qt."
#error "(The moc has changed too much.)"
#endif

#ifndef Q_CONSTINIT
#define Q_CONSTINIT
#endif

// Makes frmMain known to Qt as a QWidget with one signal, ended, that takes no arguments. The
// tables give its name and signature, staticMetaObject joins them to the QWidget description, and
// the metacall functions turn an id into the call. Emitting ended goes straight to
// QMetaObject::activate with index 0, the same index that the switch and the pointer lookup use.
QT_BEGIN_MOC_NAMESPACE
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
namespace {
// Three strings, with an offset and a length each, make the six numbers. Changing a string means
// changing its array size and the offsets after it.
struct qt_meta_stringdata_frmMain_t {
    uint offsetsAndSizes[6];
    char stringdata0[8];
    char stringdata1[6];
    char stringdata2[1];
};
// The six uints take 24 bytes, so "ended" at text offset 8 lies 24 + 8 = 32 bytes into the struct.
#define QT_MOC_LITERAL(ofs, len) \
    uint(sizeof(qt_meta_stringdata_frmMain_t::offsetsAndSizes) + ofs), len 
Q_CONSTINIT static const qt_meta_stringdata_frmMain_t qt_meta_stringdata_frmMain = {
    {
        QT_MOC_LITERAL(0, 7),  // "frmMain"
        QT_MOC_LITERAL(8, 5),  // "ended"
        QT_MOC_LITERAL(14, 0)   // ""
    },
    "frmMain",
    "ended",
    ""
};
#undef QT_MOC_LITERAL
} // unnamed namespace

// One method row of six entries follows the 14-entry header, which puts the parameter block at 20.
// As the signal has no arguments, that block is just its return type.
Q_CONSTINIT static const uint qt_meta_data_frmMain[] = {

 // content:
      10,       // revision
       0,       // classname
       0,    0, // classinfo
       1,   14, // methods
       0,    0, // properties
       0,    0, // enums/sets
       0,    0, // constructors
       0,       // flags
       1,       // signalCount

 // signals: name, argc, parameters, tag, flags, initial metatype offsets
       1,    0,   20,    2, 0x06,    1 /* Public */,

 // signals: parameters
    QMetaType::Void,

       0        // eod
};

// The parent link lets Qt walk up to QWidget for what this class does not describe itself.
Q_CONSTINIT const QMetaObject frmMain::staticMetaObject = { {
    QMetaObject::SuperData::link<QWidget::staticMetaObject>(),
    qt_meta_stringdata_frmMain.offsetsAndSizes,
    qt_meta_data_frmMain,
    qt_static_metacall,
    nullptr,
    qt_incomplete_metaTypeArray<qt_meta_stringdata_frmMain_t,
        // Q_OBJECT / Q_GADGET
        QtPrivate::TypeAndForceComplete<frmMain, std::true_type>,
        // method 'ended'
        QtPrivate::TypeAndForceComplete<void, std::false_type>
    >,
    nullptr
} };

void frmMain::qt_static_metacall(QObject *_o, QMetaObject::Call _c, int _id, void **_a)
{
    if (_c == QMetaObject::InvokeMetaMethod) {
        auto *_t = static_cast<frmMain *>(_o);
        (void)_t;
        switch (_id) {
        case 0: _t->ended(); break;
        default: ;
        }
    } else if (_c == QMetaObject::IndexOfMethod) {
        int *result = reinterpret_cast<int *>(_a[0]);
        {
            using _t = void (frmMain::*)();
            // Answers which index belongs to a given member pointer, as connect needs when it is
            // given &frmMain::ended.
            if (_t _q_method = &frmMain::ended; *reinterpret_cast<_t *>(_a[1]) == _q_method) {
                *result = 0;
                return;
            }
        }
    }
    (void)_a;
}

const QMetaObject *frmMain::metaObject() const
{
    return QObject::d_ptr->metaObject ? QObject::d_ptr->dynamicMetaObject() : &staticMetaObject;
}

void *frmMain::qt_metacast(const char *_clname)
{
    if (!_clname) return nullptr;
    // Matches by class name and passes other names up the chain, so a request for "QWidget" is
    // answered by the base class.
    if (!strcmp(_clname, qt_meta_stringdata_frmMain.stringdata0))
        return static_cast<void*>(this);
    return QWidget::qt_metacast(_clname);
}

int frmMain::qt_metacall(QMetaObject::Call _c, int _id, void **_a)
{
    // Must run before the id is looked at: until QWidget has taken off its own methods, the number
    // does not refer to this class.
    _id = QWidget::qt_metacall(_c, _id, _a);
    if (_id < 0)
        return _id;
    if (_c == QMetaObject::InvokeMetaMethod) {
        if (_id < 1)
            qt_static_metacall(this, _c, _id, _a);
        // Id 0 emits ended and comes back as -1, which tells the caller that it was handled; a
        // higher id moves down by one for a derived class.
        _id -= 1;
    } else if (_c == QMetaObject::RegisterMethodArgumentMetaType) {
        if (_id < 1)
            *reinterpret_cast<QMetaType *>(_a[0]) = QMetaType();
        _id -= 1;
    }
    return _id;
}

// SIGNAL 0
void frmMain::ended()
{
    // Emitting only notifies what is connected; with no receivers the call does nothing.
    QMetaObject::activate(this, &staticMetaObject, 0, nullptr);
}
QT_WARNING_POP
QT_END_MOC_NAMESPACE
