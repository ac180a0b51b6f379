/****************************************************************************
** Meta object code from reading C++ file 'ImageBox.h'
**
** Created by: The Qt Meta Object Compiler version 68 (Qt 6.4.2)
**
** WARNING! All changes made in this file will be lost!
*****************************************************************************/

#include <memory>
#include "../../../src/platform/ImageBox.h"
#include <QtCore/qmetatype.h>
#if !defined(Q_MOC_OUTPUT_REVISION)
#error "The header file 'ImageBox.h' doesn't include <QObject>."
#elif Q_MOC_OUTPUT_REVISION != 68
#error "This file was generated using the moc from 6.4.2. It"
#error "cannot be used with the include files from this version of Qt."
#error "(The moc has changed too much.)"
#endif

#ifndef Q_CONSTINIT
#define Q_CONSTINIT
#endif

// Describes the four mouse signals of ImageBox to Qt and moves calls between numbers and real
// member functions. The string and integer tables feed staticMetaObject, which Qt reads to find
// signals by name and check their arguments. A call by id passes through qt_metacall and then
// qt_static_metacall, while an emitted signal packs the addresses of its arguments for
// QMetaObject::activate. The ids 0 to 3 stand for press, release, move and double click, and the
// rows, switch cases, lookups and activate calls depend on that same order.
QT_BEGIN_MOC_NAMESPACE
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
namespace {
// Ten strings need twenty numbers, an offset and a length for each. Parameter names shared by
// several signals are stored once and referred to by index.
struct qt_meta_stringdata_ImageBox_t {
    uint offsetsAndSizes[20];
    char stringdata0[9];
    char stringdata1[15];
    char stringdata2[1];
    char stringdata3[7];
    char stringdata4[6];
    char stringdata5[2];
    char stringdata6[2];
    char stringdata7[13];
    char stringdata8[15];
    char stringdata9[17];
};
// Turns a position within the text into one from the start of the struct. The 20 uints take 80
// bytes, so "ImageMouseUp" at text offset 42 is found at 80 + 42 = 122.
#define QT_MOC_LITERAL(ofs, len) \
    uint(sizeof(qt_meta_stringdata_ImageBox_t::offsetsAndSizes) + ofs), len 
// A text offset is the one before it plus that string's length and its closing zero: "ImageBox"
// starts at 0 and is 8 long, so "ImageMouseDown" starts at 0 + 8 + 1 = 9.
Q_CONSTINIT static const qt_meta_stringdata_ImageBox_t qt_meta_stringdata_ImageBox = {
    {
        QT_MOC_LITERAL(0, 8),  // "ImageBox"
        QT_MOC_LITERAL(9, 14),  // "ImageMouseDown"
        QT_MOC_LITERAL(24, 0),  // ""
        QT_MOC_LITERAL(25, 6),  // "button"
        QT_MOC_LITERAL(32, 5),  // "shift"
        QT_MOC_LITERAL(38, 1),  // "x"
        QT_MOC_LITERAL(40, 1),  // "y"
        QT_MOC_LITERAL(42, 12),  // "ImageMouseUp"
        QT_MOC_LITERAL(55, 14),  // "ImageMouseMove"
        QT_MOC_LITERAL(70, 16)   // "ImageDoubleClick"
    },
    "ImageBox",
    "ImageMouseDown",
    "",
    "button",
    "shift",
    "x",
    "y",
    "ImageMouseUp",
    "ImageMouseMove",
    "ImageDoubleClick"
};
#undef QT_MOC_LITERAL
} // unnamed namespace

// Four rows of six entries follow the 14-entry header, so the parameters begin at 14 + 24 = 38. A
// block holds the return type, the argument types and the argument names: 1 + 4 + 4 = 9 entries
// for press, which puts release at 47 and move at 56. Move has three arguments and takes 7, so
// double click is at 63. The last number in a row counts through the type list instead, by return
// type plus arguments: 1, 6, 11, 15.
Q_CONSTINIT static const uint qt_meta_data_ImageBox[] = {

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
       1,    4,   38,    2, 0x06,    1 /* Public */,
       7,    4,   47,    2, 0x06,    6 /* Public */,
       8,    3,   56,    2, 0x06,   11 /* Public */,
       9,    0,   63,    2, 0x06,   15 /* Public */,

 // signals: parameters
    QMetaType::Void, QMetaType::Int, QMetaType::Int, QMetaType::Int, QMetaType::Int,    3,    4,    5,    6,
    QMetaType::Void, QMetaType::Int, QMetaType::Int, QMetaType::Int, QMetaType::Int,    3,    4,    5,    6,
    QMetaType::Void, QMetaType::Int, QMetaType::Int, QMetaType::Int,    3,    5,    6,
    QMetaType::Void,

       0        // eod
};

// The types must stay in the order of the rows, because a row finds its own by starting position.
// Entry 0 is the class; press fills 1 to 5, release 6 to 10, move 11 to 14, and double click has
// only its return type at 15.
Q_CONSTINIT const QMetaObject ImageBox::staticMetaObject = { {
    QMetaObject::SuperData::link<QWidget::staticMetaObject>(),
    qt_meta_stringdata_ImageBox.offsetsAndSizes,
    qt_meta_data_ImageBox,
    qt_static_metacall,
    nullptr,
    qt_incomplete_metaTypeArray<qt_meta_stringdata_ImageBox_t,
        // Q_OBJECT / Q_GADGET
        QtPrivate::TypeAndForceComplete<ImageBox, std::true_type>,
        // method 'ImageMouseDown'
        QtPrivate::TypeAndForceComplete<void, std::false_type>,
        QtPrivate::TypeAndForceComplete<int, std::false_type>,
        QtPrivate::TypeAndForceComplete<int, std::false_type>,
        QtPrivate::TypeAndForceComplete<int, std::false_type>,
        QtPrivate::TypeAndForceComplete<int, std::false_type>,
        // method 'ImageMouseUp'
        QtPrivate::TypeAndForceComplete<void, std::false_type>,
        QtPrivate::TypeAndForceComplete<int, std::false_type>,
        QtPrivate::TypeAndForceComplete<int, std::false_type>,
        QtPrivate::TypeAndForceComplete<int, std::false_type>,
        QtPrivate::TypeAndForceComplete<int, std::false_type>,
        // method 'ImageMouseMove'
        QtPrivate::TypeAndForceComplete<void, std::false_type>,
        QtPrivate::TypeAndForceComplete<int, std::false_type>,
        QtPrivate::TypeAndForceComplete<int, std::false_type>,
        QtPrivate::TypeAndForceComplete<int, std::false_type>,
        // method 'ImageDoubleClick'
        QtPrivate::TypeAndForceComplete<void, std::false_type>
    >,
    nullptr
} };

void ImageBox::qt_static_metacall(QObject *_o, QMetaObject::Call _c, int _id, void **_a)
{
    // _o is cast without a check, so the caller must pass an ImageBox. The arguments are read as
    // ints from _a[1] onwards, in the order in which the signal bodies store them.
    if (_c == QMetaObject::InvokeMetaMethod) {
        auto *_t = static_cast<ImageBox *>(_o);
        (void)_t;
        switch (_id) {
        case 0: _t->ImageMouseDown((*reinterpret_cast< std::add_pointer_t<int>>(_a[1])),(*reinterpret_cast< std::add_pointer_t<int>>(_a[2])),(*reinterpret_cast< std::add_pointer_t<int>>(_a[3])),(*reinterpret_cast< std::add_pointer_t<int>>(_a[4]))); break;
        case 1: _t->ImageMouseUp((*reinterpret_cast< std::add_pointer_t<int>>(_a[1])),(*reinterpret_cast< std::add_pointer_t<int>>(_a[2])),(*reinterpret_cast< std::add_pointer_t<int>>(_a[3])),(*reinterpret_cast< std::add_pointer_t<int>>(_a[4]))); break;
        // Move carries no shift value, so x and y are in _a[2] and _a[3] here, not in _a[3] and
        // _a[4] as for press and release.
        case 2: _t->ImageMouseMove((*reinterpret_cast< std::add_pointer_t<int>>(_a[1])),(*reinterpret_cast< std::add_pointer_t<int>>(_a[2])),(*reinterpret_cast< std::add_pointer_t<int>>(_a[3]))); break;
        case 3: _t->ImageDoubleClick(); break;
        default: ;
        }
    } else if (_c == QMetaObject::IndexOfMethod) {
        int *result = reinterpret_cast<int *>(_a[0]);
        {
            using _t = void (ImageBox::*)(int , int , int , int );
            if (_t _q_method = &ImageBox::ImageMouseDown; *reinterpret_cast<_t *>(_a[1]) == _q_method) {
                *result = 0;
                return;
            }
        }
        {
            using _t = void (ImageBox::*)(int , int , int , int );
            // Press and release have the same signature, so the type alone can't tell them apart;
            // comparing the member pointers does. _a[1] is read as the pointer type of the signal
            // under test.
            if (_t _q_method = &ImageBox::ImageMouseUp; *reinterpret_cast<_t *>(_a[1]) == _q_method) {
                *result = 1;
                return;
            }
        }
        {
            using _t = void (ImageBox::*)(int , int , int );
            if (_t _q_method = &ImageBox::ImageMouseMove; *reinterpret_cast<_t *>(_a[1]) == _q_method) {
                *result = 2;
                return;
            }
        }
        {
            using _t = void (ImageBox::*)();
            if (_t _q_method = &ImageBox::ImageDoubleClick; *reinterpret_cast<_t *>(_a[1]) == _q_method) {
                *result = 3;
                return;
            }
        }
    }
}

const QMetaObject *ImageBox::metaObject() const
{
    // An object can carry its own dynamic meta object, which then replaces the static one for
    // queries.
    return QObject::d_ptr->metaObject ? QObject::d_ptr->dynamicMetaObject() : &staticMetaObject;
}

void *ImageBox::qt_metacast(const char *_clname)
{
    if (!_clname) return nullptr;
    if (!strcmp(_clname, qt_meta_stringdata_ImageBox.stringdata0))
        return static_cast<void*>(this);
    // ImageCore is a second base class next to QWidget, so its part of the object may lie at
    // another address. The cast to ImageCore* adjusts the pointer before it becomes void*;
    // returning plain this could give the caller a wrong address.
    if (!strcmp(_clname, "ImageCore"))
        return static_cast< ImageCore*>(this);
    return QWidget::qt_metacast(_clname);
}

int ImageBox::qt_metacall(QMetaObject::Call _c, int _id, void **_a)
{
    // Ids arrive counted from the top of the class chain. QWidget takes off its own range first,
    // so what is left is relative to ImageBox, and a negative value ends the call here.
    _id = QWidget::qt_metacall(_c, _id, _a);
    if (_id < 0)
        return _id;
    if (_c == QMetaObject::InvokeMetaMethod) {
        if (_id < 4)
            qt_static_metacall(this, _c, _id, _a);
        // The four ids of this class are taken off whether or not one was run. A relative id of 2
        // fires ImageMouseMove and returns -2, meaning handled; 5 runs nothing here and returns 1,
        // ready for a derived class.
        _id -= 4;
    } else if (_c == QMetaObject::RegisterMethodArgumentMetaType) {
        // An empty QMetaType tells Qt that there is no argument type to register for these
        // methods; int is built in.
        if (_id < 4)
            *reinterpret_cast<QMetaType *>(_a[0]) = QMetaType();
        _id -= 4;
    }
    return _id;
}

// SIGNAL 0
void ImageBox::ImageMouseDown(int _t1, int _t2, int _t3, int _t4)
{
    // Entry 0 is the place for a return value and stays null for a void signal. The others point
    // at this call's parameters, which live only until it returns; queued connections work because
    // Qt copies the values.
    void *_a[] = { nullptr, const_cast<void*>(reinterpret_cast<const void*>(std::addressof(_t1))), const_cast<void*>(reinterpret_cast<const void*>(std::addressof(_t2))), const_cast<void*>(reinterpret_cast<const void*>(std::addressof(_t3))), const_cast<void*>(reinterpret_cast<const void*>(std::addressof(_t4))) };
    QMetaObject::activate(this, &staticMetaObject, 0, _a);
}

// SIGNAL 1
void ImageBox::ImageMouseUp(int _t1, int _t2, int _t3, int _t4)
{
    void *_a[] = { nullptr, const_cast<void*>(reinterpret_cast<const void*>(std::addressof(_t1))), const_cast<void*>(reinterpret_cast<const void*>(std::addressof(_t2))), const_cast<void*>(reinterpret_cast<const void*>(std::addressof(_t3))), const_cast<void*>(reinterpret_cast<const void*>(std::addressof(_t4))) };
    QMetaObject::activate(this, &staticMetaObject, 1, _a);
}

// SIGNAL 2
void ImageBox::ImageMouseMove(int _t1, int _t2, int _t3)
{
    void *_a[] = { nullptr, const_cast<void*>(reinterpret_cast<const void*>(std::addressof(_t1))), const_cast<void*>(reinterpret_cast<const void*>(std::addressof(_t2))), const_cast<void*>(reinterpret_cast<const void*>(std::addressof(_t3))) };
    QMetaObject::activate(this, &staticMetaObject, 2, _a);
}

// SIGNAL 3
void ImageBox::ImageDoubleClick()
{
    // With no arguments and no return value there is nothing to pack, so null is passed in place
    // of the array.
    QMetaObject::activate(this, &staticMetaObject, 3, nullptr);
}
QT_WARNING_POP
QT_END_MOC_NAMESPACE
