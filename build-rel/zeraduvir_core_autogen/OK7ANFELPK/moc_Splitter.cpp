/****************************************************************************
** Meta object code from reading C++ file 'Splitter.h'
**
** Created by: The Qt Meta Object Compiler version 68 (Qt 6.4.2)
**
** WARNING! All changes made in this file will be lost!
*****************************************************************************/

#include <memory>
#include "../../../src/controls/Splitter.h"
#include <QtCore/qmetatype.h>
#if !defined(Q_MOC_OUTPUT_REVISION)
#error "The header file 'Splitter.h' doesn't include <QObject>."
#elif Q_MOC_OUTPUT_REVISION != 68
#error "This file was generated using the moc from 6.4.2. It"
#error "cannot be used with the include files from this version of Qt."
#error "(The moc has changed too much.)"
#endif

#ifndef Q_CONSTINIT
#define Q_CONSTINIT
#endif

// Implements the four parameterless signals of Splitter and the lookup that lets Qt connect to and
// emit them. Emitting one calls QMetaObject::activate with its local index, and Qt runs whatever
// is connected. In the other direction, qt_static_metacall turns an index into a signal call, or a
// member pointer into an index. The numbers 0 to 3 are shared by the table rows, the switch, the
// pointer comparisons and the signal bodies, so a reordering must touch them all.
QT_BEGIN_MOC_NAMESPACE
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
namespace {
struct qt_meta_stringdata_Splitter_t {
    // Six pairs of offset and length, one per string. Method rows name their strings by pair
    // number, not by byte offset.
    uint offsetsAndSizes[12];
    char stringdata0[9];
    char stringdata1[7];
    char stringdata2[1];
    char stringdata3[14];
    char stringdata4[10];
    char stringdata5[11];
};
#define QT_MOC_LITERAL(ofs, len) \
    uint(sizeof(qt_meta_stringdata_Splitter_t::offsetsAndSizes) + ofs), len 
Q_CONSTINIT static const qt_meta_stringdata_Splitter_t qt_meta_stringdata_Splitter = {
    {
        QT_MOC_LITERAL(0, 8),  // "Splitter"
        QT_MOC_LITERAL(9, 6),  // "Resize"
        QT_MOC_LITERAL(16, 0),  // ""
        QT_MOC_LITERAL(17, 13),  // "SplitComplete"
        QT_MOC_LITERAL(31, 9),  // "SplitMove"
        QT_MOC_LITERAL(41, 10)   // "SplitBegin"
    },
    "Splitter",
    "Resize",
    "",
    "SplitComplete",
    "SplitMove",
    "SplitBegin"
};
#undef QT_MOC_LITERAL
} // unnamed namespace

// Each signal row is 6 uints, so after the 14-uint header the four rows end at 14 + 4 * 6 = 38,
// where the parameter data begins. Each signal stores just a return type there, hence 38, 39, 40
// and 41. The name column skips 2, the empty string that serves as the tag. The last column starts
// at 1 because entry 0 of the metatype array is the class itself.
Q_CONSTINIT static const uint qt_meta_data_Splitter[] = {

 // content:
      10,       // revision
       0,       // classname
       0,    0, // classinfo
       4,   14, // methods
       0,    0, // properties
       0,    0, // enums/sets
       0,    0, // constructors
       0,       // flags
       4,       // signalCount

 // signals: name, argc, parameters, tag, flags, initial metatype offsets
       1,    0,   38,    2, 0x06,    1 /* Public */,
       3,    0,   39,    2, 0x06,    2 /* Public */,
       4,    0,   40,    2, 0x06,    3 /* Public */,
       5,    0,   41,    2, 0x06,    4 /* Public */,

 // signals: parameters
    QMetaType::Void,
    QMetaType::Void,
    QMetaType::Void,
    QMetaType::Void,

       0        // eod
};

Q_CONSTINIT const QMetaObject Splitter::staticMetaObject = { {
    QMetaObject::SuperData::link<QWidget::staticMetaObject>(),
    qt_meta_stringdata_Splitter.offsetsAndSizes,
    qt_meta_data_Splitter,
    qt_static_metacall,
    nullptr,
    qt_incomplete_metaTypeArray<qt_meta_stringdata_Splitter_t,
        // Q_OBJECT / Q_GADGET
        QtPrivate::TypeAndForceComplete<Splitter, std::true_type>,
        // method 'Resize'
        QtPrivate::TypeAndForceComplete<void, std::false_type>,
        // method 'SplitComplete'
        QtPrivate::TypeAndForceComplete<void, std::false_type>,
        // method 'SplitMove'
        QtPrivate::TypeAndForceComplete<void, std::false_type>,
        // method 'SplitBegin'
        QtPrivate::TypeAndForceComplete<void, std::false_type>
    >,
    nullptr
} };

void Splitter::qt_static_metacall(QObject *_o, QMetaObject::Call _c, int _id, void **_a)
{
    if (_c == QMetaObject::InvokeMetaMethod) {
        auto *_t = static_cast<Splitter *>(_o);
        (void)_t;
        switch (_id) {
        case 0: _t->Resize(); break;
        case 1: _t->SplitComplete(); break;
        case 2: _t->SplitMove(); break;
        case 3: _t->SplitBegin(); break;
        default: ;
        }
    } else if (_c == QMetaObject::IndexOfMethod) {
        // For a connection by member pointer, _a[0] points to the result and _a[1] to the wanted
        // pointer. Without a match the result stays untouched, so the caller must preset it to
        // notice that the signal is not declared here.
        int *result = reinterpret_cast<int *>(_a[0]);
        {
            using _t = void (Splitter::*)();
            if (_t _q_method = &Splitter::Resize; *reinterpret_cast<_t *>(_a[1]) == _q_method) {
                *result = 0;
                return;
            }
        }
        {
            using _t = void (Splitter::*)();
            if (_t _q_method = &Splitter::SplitComplete; *reinterpret_cast<_t *>(_a[1]) == _q_method) {
                *result = 1;
                return;
            }
        }
        {
            using _t = void (Splitter::*)();
            if (_t _q_method = &Splitter::SplitMove; *reinterpret_cast<_t *>(_a[1]) == _q_method) {
                *result = 2;
                return;
            }
        }
        {
            using _t = void (Splitter::*)();
            if (_t _q_method = &Splitter::SplitBegin; *reinterpret_cast<_t *>(_a[1]) == _q_method) {
                *result = 3;
                return;
            }
        }
    }
    (void)_a;
}

const QMetaObject *Splitter::metaObject() const
{
    // An object that was given a dynamic meta object at run time reports that one instead of the
    // static table.
    return QObject::d_ptr->metaObject ? QObject::d_ptr->dynamicMetaObject() : &staticMetaObject;
}

void *Splitter::qt_metacast(const char *_clname)
{
    if (!_clname) return nullptr;
    // Matches the whole class name; a mismatch climbs to QWidget and its bases.
    if (!strcmp(_clname, qt_meta_stringdata_Splitter.stringdata0))
        return static_cast<void*>(this);
    return QWidget::qt_metacast(_clname);
}

int Splitter::qt_metacall(QMetaObject::Call _c, int _id, void **_a)
{
    // QWidget goes first because inherited methods hold the lower indexes. It returns the index
    // less its own method count, or a negative number when it handled the call.
    _id = QWidget::qt_metacall(_c, _id, _a);
    if (_id < 0)
        return _id;
    if (_c == QMetaObject::InvokeMetaMethod) {
        if (_id < 4)
            qt_static_metacall(this, _c, _id, _a);
        // Takes off the four methods of this class: 3 runs SplitBegin and becomes -1, while 5 runs
        // nothing and becomes 1 for a derived class.
        _id -= 4;
    } else if (_c == QMetaObject::RegisterMethodArgumentMetaType) {
        if (_id < 4)
            *reinterpret_cast<QMetaType *>(_a[0]) = QMetaType();
        _id -= 4;
    }
    return _id;
}

// SIGNAL 0
void Splitter::Resize()
{
    // The argument array can be null because the signal has neither parameters nor a return value.
    QMetaObject::activate(this, &staticMetaObject, 0, nullptr);
}

// SIGNAL 1
void Splitter::SplitComplete()
{
    QMetaObject::activate(this, &staticMetaObject, 1, nullptr);
}

// SIGNAL 2
void Splitter::SplitMove()
{
    QMetaObject::activate(this, &staticMetaObject, 2, nullptr);
}

// SIGNAL 3
void Splitter::SplitBegin()
{
    QMetaObject::activate(this, &staticMetaObject, 3, nullptr);
}
QT_WARNING_POP
QT_END_MOC_NAMESPACE
