/****************************************************************************
** Meta object code from reading C++ file 'isExplorerBar.h'
**
** Created by: The Qt Meta Object Compiler version 68 (Qt 6.4.2)
**
** WARNING! All changes made in this file will be lost!
*****************************************************************************/

#include <memory>
#include "../../../src/controls/isExplorerBar.h"
#include <QtCore/qmetatype.h>
#if !defined(Q_MOC_OUTPUT_REVISION)
#error "The header file 'isExplorerBar.h' doesn't include <QObject>."
#elif Q_MOC_OUTPUT_REVISION != 68
#error "This file was generated using the moc from 6.4.2. It"
#error "cannot be used with the include files from this version of Qt."
#error "(The moc has changed too much.)"
#endif

#ifndef Q_CONSTINIT
#define Q_CONSTINIT
#endif

// Implements the eight signals of isExplorerBar and describes them to Qt, with their parameter
// names and types. Emitting a signal packs the addresses of its arguments into an array and hands
// it to QMetaObject::activate; a call by index unpacks the same layout in qt_static_metacall. Slot
// 0 of that array is kept for a return value, so arguments start at 1 on both sides. The signal
// indexes 0 to 7 tie together the table rows, the switch, the pointer lookup and the signal
// bodies, and qt_metacall relies on the count of 8.
QT_BEGIN_MOC_NAMESPACE
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
namespace {
struct qt_meta_stringdata_isExplorerBar_t {
    // Fifteen offset and length pairs. Parameter names and the type name "bool&" are stored beside
    // the signal names, since the integer table refers to them by number too.
    uint offsetsAndSizes[30];
    char stringdata0[14];
    char stringdata1[10];
    char stringdata2[1];
    char stringdata3[9];
    char stringdata4[11];
    char stringdata5[7];
    char stringdata6[9];
    char stringdata7[10];
    char stringdata8[9];
    char stringdata9[11];
    char stringdata10[6];
    char stringdata11[6];
    char stringdata12[10];
    char stringdata13[10];
    char stringdata14[8];
};
// The 30 uints ahead of the text take 120 bytes, so "bool&", at text offset 97, is found 217 bytes
// into the struct. The text offsets hold only while each array is exactly its string plus a NUL:
// "isExplorerBar" is 13 characters in 14 bytes, so the next string begins at 14.
#define QT_MOC_LITERAL(ofs, len) \
    uint(sizeof(qt_meta_stringdata_isExplorerBar_t::offsetsAndSizes) + ofs), len 
Q_CONSTINIT static const qt_meta_stringdata_isExplorerBar_t qt_meta_stringdata_isExplorerBar = {
    {
        QT_MOC_LITERAL(0, 13),  // "isExplorerBar"
        QT_MOC_LITERAL(14, 9),  // "MouseOver"
        QT_MOC_LITERAL(24, 0),  // ""
        QT_MOC_LITERAL(25, 8),  // "MouseOut"
        QT_MOC_LITERAL(34, 10),  // "GroupHover"
        QT_MOC_LITERAL(45, 6),  // "sGroup"
        QT_MOC_LITERAL(52, 8),  // "GroupOut"
        QT_MOC_LITERAL(61, 9),  // "ItemClick"
        QT_MOC_LITERAL(71, 8),  // "sItemKey"
        QT_MOC_LITERAL(80, 10),  // "GroupClick"
        QT_MOC_LITERAL(91, 5),  // "Group"
        QT_MOC_LITERAL(97, 5),  // "bool&"
        QT_MOC_LITERAL(103, 9),  // "bExpanded"
        QT_MOC_LITERAL(113, 9),  // "ItemHover"
        QT_MOC_LITERAL(123, 7)   // "ItemOut"
    },
    "isExplorerBar",
    "MouseOver",
    "",
    "MouseOut",
    "GroupHover",
    "sGroup",
    "GroupOut",
    "ItemClick",
    "sItemKey",
    "GroupClick",
    "Group",
    "bool&",
    "bExpanded",
    "ItemHover",
    "ItemOut"
};
#undef QT_MOC_LITERAL
} // unnamed namespace

// Eight rows of 6 uints after the 14-uint header put the parameter data at 14 + 48 = 62. A signal
// takes one uint for the return type and two for each parameter, its type and its name: GroupHover
// starts at 64 and uses 3, so GroupOut starts at 67, and ItemClick at 70 uses 5, so GroupClick
// starts at 75. In GroupClick, 0x80000000 | 11 marks a type given by name, here string 11,
// "bool&", because a reference to bool has no built-in type id.
Q_CONSTINIT static const uint qt_meta_data_isExplorerBar[] = {

 // content:
      10,       // revision
       0,       // classname
       0,    0, // classinfo
       8,   14, // methods
       0,    0, // properties
       0,    0, // enums/sets
       0,    0, // constructors
       0,       // flags
       8,       // signalCount

 // signals: name, argc, parameters, tag, flags, initial metatype offsets
       1,    0,   62,    2, 0x06,    1 /* Public */,
       3,    0,   63,    2, 0x06,    2 /* Public */,
       4,    1,   64,    2, 0x06,    3 /* Public */,
       6,    1,   67,    2, 0x06,    5 /* Public */,
       7,    2,   70,    2, 0x06,    7 /* Public */,
       9,    2,   75,    2, 0x06,   10 /* Public */,
      13,    2,   80,    2, 0x06,   13 /* Public */,
      14,    2,   85,    2, 0x06,   16 /* Public */,

 // signals: parameters
    QMetaType::Void,
    QMetaType::Void,
    QMetaType::Void, QMetaType::QString,    5,
    QMetaType::Void, QMetaType::QString,    5,
    QMetaType::Void, QMetaType::QString, QMetaType::QString,    5,    8,
    QMetaType::Void, QMetaType::Int, 0x80000000 | 11,   10,   12,
    QMetaType::Void, QMetaType::QString, QMetaType::QString,    5,    8,
    QMetaType::Void, QMetaType::QString, QMetaType::QString,    5,    8,

       0        // eod
};

// The metatype list must follow the order of the signals, each with its return type first and its
// parameters after it. The last column of the rows indexes into it: GroupHover starts at 3 and
// fills two entries, so GroupOut starts at 5; ItemClick at 7 fills three, so GroupClick starts at
// 10.
Q_CONSTINIT const QMetaObject isExplorerBar::staticMetaObject = { {
    QMetaObject::SuperData::link<QWidget::staticMetaObject>(),
    qt_meta_stringdata_isExplorerBar.offsetsAndSizes,
    qt_meta_data_isExplorerBar,
    qt_static_metacall,
    nullptr,
    qt_incomplete_metaTypeArray<qt_meta_stringdata_isExplorerBar_t,
        // Q_OBJECT / Q_GADGET
        QtPrivate::TypeAndForceComplete<isExplorerBar, std::true_type>,
        // method 'MouseOver'
        QtPrivate::TypeAndForceComplete<void, std::false_type>,
        // method 'MouseOut'
        QtPrivate::TypeAndForceComplete<void, std::false_type>,
        // method 'GroupHover'
        QtPrivate::TypeAndForceComplete<void, std::false_type>,
        QtPrivate::TypeAndForceComplete<const QString &, std::false_type>,
        // method 'GroupOut'
        QtPrivate::TypeAndForceComplete<void, std::false_type>,
        QtPrivate::TypeAndForceComplete<const QString &, std::false_type>,
        // method 'ItemClick'
        QtPrivate::TypeAndForceComplete<void, std::false_type>,
        QtPrivate::TypeAndForceComplete<const QString &, std::false_type>,
        QtPrivate::TypeAndForceComplete<const QString &, std::false_type>,
        // method 'GroupClick'
        QtPrivate::TypeAndForceComplete<void, std::false_type>,
        QtPrivate::TypeAndForceComplete<int, std::false_type>,
        QtPrivate::TypeAndForceComplete<bool &, std::false_type>,
        // method 'ItemHover'
        QtPrivate::TypeAndForceComplete<void, std::false_type>,
        QtPrivate::TypeAndForceComplete<const QString &, std::false_type>,
        QtPrivate::TypeAndForceComplete<const QString &, std::false_type>,
        // method 'ItemOut'
        QtPrivate::TypeAndForceComplete<void, std::false_type>,
        QtPrivate::TypeAndForceComplete<const QString &, std::false_type>,
        QtPrivate::TypeAndForceComplete<const QString &, std::false_type>
    >,
    nullptr
} };

void isExplorerBar::qt_static_metacall(QObject *_o, QMetaObject::Call _c, int _id, void **_a)
{
    if (_c == QMetaObject::InvokeMetaMethod) {
        // The cast is not checked at run time, so the caller must pass an object that really is an
        // isExplorerBar.
        auto *_t = static_cast<isExplorerBar *>(_o);
        (void)_t;
        switch (_id) {
        case 0: _t->MouseOver(); break;
        case 1: _t->MouseOut(); break;
        // The array holds addresses, so each argument is read through a pointer to its type. The
        // caller must supply as many entries as the signal has parameters, plus the one for the
        // return value.
        case 2: _t->GroupHover((*reinterpret_cast< std::add_pointer_t<QString>>(_a[1]))); break;
        case 3: _t->GroupOut((*reinterpret_cast< std::add_pointer_t<QString>>(_a[1]))); break;
        case 4: _t->ItemClick((*reinterpret_cast< std::add_pointer_t<QString>>(_a[1])),(*reinterpret_cast< std::add_pointer_t<QString>>(_a[2]))); break;
        // std::add_pointer_t<bool&> is bool*, so the dereference yields the caller's own variable
        // and a change to bExpanded reaches it.
        case 5: _t->GroupClick((*reinterpret_cast< std::add_pointer_t<int>>(_a[1])),(*reinterpret_cast< std::add_pointer_t<bool&>>(_a[2]))); break;
        case 6: _t->ItemHover((*reinterpret_cast< std::add_pointer_t<QString>>(_a[1])),(*reinterpret_cast< std::add_pointer_t<QString>>(_a[2]))); break;
        case 7: _t->ItemOut((*reinterpret_cast< std::add_pointer_t<QString>>(_a[1])),(*reinterpret_cast< std::add_pointer_t<QString>>(_a[2]))); break;
        default: ;
        }
    } else if (_c == QMetaObject::IndexOfMethod) {
        // The lookup answers with a local index and stops at the first match. If none of the eight
        // fits, the result keeps the value the caller put there.
        int *result = reinterpret_cast<int *>(_a[0]);
        {
            using _t = void (isExplorerBar::*)();
            if (_t _q_method = &isExplorerBar::MouseOver; *reinterpret_cast<_t *>(_a[1]) == _q_method) {
                *result = 0;
                return;
            }
        }
        {
            using _t = void (isExplorerBar::*)();
            if (_t _q_method = &isExplorerBar::MouseOut; *reinterpret_cast<_t *>(_a[1]) == _q_method) {
                *result = 1;
                return;
            }
        }
        {
            using _t = void (isExplorerBar::*)(const QString & );
            // GroupHover and GroupOut have the same pointer type, so the value alone tells them
            // apart.
            if (_t _q_method = &isExplorerBar::GroupHover; *reinterpret_cast<_t *>(_a[1]) == _q_method) {
                *result = 2;
                return;
            }
        }
        {
            using _t = void (isExplorerBar::*)(const QString & );
            if (_t _q_method = &isExplorerBar::GroupOut; *reinterpret_cast<_t *>(_a[1]) == _q_method) {
                *result = 3;
                return;
            }
        }
        {
            using _t = void (isExplorerBar::*)(const QString & , const QString & );
            // ItemClick, ItemHover and ItemOut share this two-string signature in the same way.
            if (_t _q_method = &isExplorerBar::ItemClick; *reinterpret_cast<_t *>(_a[1]) == _q_method) {
                *result = 4;
                return;
            }
        }
        {
            using _t = void (isExplorerBar::*)(int , bool & );
            if (_t _q_method = &isExplorerBar::GroupClick; *reinterpret_cast<_t *>(_a[1]) == _q_method) {
                *result = 5;
                return;
            }
        }
        {
            using _t = void (isExplorerBar::*)(const QString & , const QString & );
            if (_t _q_method = &isExplorerBar::ItemHover; *reinterpret_cast<_t *>(_a[1]) == _q_method) {
                *result = 6;
                return;
            }
        }
        {
            using _t = void (isExplorerBar::*)(const QString & , const QString & );
            if (_t _q_method = &isExplorerBar::ItemOut; *reinterpret_cast<_t *>(_a[1]) == _q_method) {
                *result = 7;
                return;
            }
        }
    }
}

const QMetaObject *isExplorerBar::metaObject() const
{
    return QObject::d_ptr->metaObject ? QObject::d_ptr->dynamicMetaObject() : &staticMetaObject;
}

void *isExplorerBar::qt_metacast(const char *_clname)
{
    // A null name gives a null result and must be caught before strcmp, which cannot take one.
    if (!_clname) return nullptr;
    if (!strcmp(_clname, qt_meta_stringdata_isExplorerBar.stringdata0))
        return static_cast<void*>(this);
    return QWidget::qt_metacast(_clname);
}

int isExplorerBar::qt_metacall(QMetaObject::Call _c, int _id, void **_a)
{
    _id = QWidget::qt_metacall(_c, _id, _a);
    // Negative means a base class has already done the work, so the index must not be used here.
    if (_id < 0)
        return _id;
    if (_c == QMetaObject::InvokeMetaMethod) {
        if (_id < 8)
            qt_static_metacall(this, _c, _id, _a);
        // The subtraction happens whether or not a signal ran: 7 runs ItemOut and becomes -1,
        // while 10 runs nothing and becomes 2 for a derived class.
        _id -= 8;
    } else if (_c == QMetaObject::RegisterMethodArgumentMetaType) {
        // Answers with an invalid QMetaType for all eight signals, so no parameter type is offered
        // for registration through this call.
        if (_id < 8)
            *reinterpret_cast<QMetaType *>(_a[0]) = QMetaType();
        _id -= 8;
    }
    return _id;
}

// SIGNAL 0
void isExplorerBar::MouseOver()
{
    QMetaObject::activate(this, &staticMetaObject, 0, nullptr);
}

// SIGNAL 1
void isExplorerBar::MouseOut()
{
    QMetaObject::activate(this, &staticMetaObject, 1, nullptr);
}

// SIGNAL 2
void isExplorerBar::GroupHover(const QString & _t1)
{
    // The const is cast away just to fit the void* array. A directly connected slot sees the
    // emitter's own string, so the string must stay alive until activate returns.
    void *_a[] = { nullptr, const_cast<void*>(reinterpret_cast<const void*>(std::addressof(_t1))) };
    QMetaObject::activate(this, &staticMetaObject, 2, _a);
}

// SIGNAL 3
void isExplorerBar::GroupOut(const QString & _t1)
{
    void *_a[] = { nullptr, const_cast<void*>(reinterpret_cast<const void*>(std::addressof(_t1))) };
    QMetaObject::activate(this, &staticMetaObject, 3, _a);
}

// SIGNAL 4
void isExplorerBar::ItemClick(const QString & _t1, const QString & _t2)
{
    // The entries follow parameter order, group first and item key second, matching _a[1] and
    // _a[2] in the switch.
    void *_a[] = { nullptr, const_cast<void*>(reinterpret_cast<const void*>(std::addressof(_t1))), const_cast<void*>(reinterpret_cast<const void*>(std::addressof(_t2))) };
    QMetaObject::activate(this, &staticMetaObject, 4, _a);
}

// SIGNAL 5
void isExplorerBar::GroupClick(int _t1, bool & _t2)
{
    // _t1 is a by-value copy that lives until this function returns, while the address of _t2 is
    // that of the emitter's variable. A directly connected slot can therefore change the bool, and
    // the emitter sees the new value once the signal call returns. With several such slots, the
    // last write wins.
    void *_a[] = { nullptr, const_cast<void*>(reinterpret_cast<const void*>(std::addressof(_t1))), const_cast<void*>(reinterpret_cast<const void*>(std::addressof(_t2))) };
    QMetaObject::activate(this, &staticMetaObject, 5, _a);
}

// SIGNAL 6
void isExplorerBar::ItemHover(const QString & _t1, const QString & _t2)
{
    void *_a[] = { nullptr, const_cast<void*>(reinterpret_cast<const void*>(std::addressof(_t1))), const_cast<void*>(reinterpret_cast<const void*>(std::addressof(_t2))) };
    QMetaObject::activate(this, &staticMetaObject, 6, _a);
}

// SIGNAL 7
void isExplorerBar::ItemOut(const QString & _t1, const QString & _t2)
{
    void *_a[] = { nullptr, const_cast<void*>(reinterpret_cast<const void*>(std::addressof(_t1))), const_cast<void*>(reinterpret_cast<const void*>(std::addressof(_t2))) };
    // The index is local to this class; activate uses the staticMetaObject passed with it to place
    // the signal after the inherited ones.
    QMetaObject::activate(this, &staticMetaObject, 7, _a);
}
QT_WARNING_POP
QT_END_MOC_NAMESPACE
