/****************************************************************************
** Meta object code from reading C++ file 'FolderTreeview.h'
**
** Created by: The Qt Meta Object Compiler version 68 (Qt 6.4.2)
**
** WARNING! All changes made in this file will be lost!
*****************************************************************************/

#include <memory>
#include "../../../src/platform/FolderTreeview.h"
#include <QtCore/qmetatype.h>
#if !defined(Q_MOC_OUTPUT_REVISION)
#error "The header file 'FolderTreeview.h' doesn't include <QObject>."
#elif Q_MOC_OUTPUT_REVISION != 68
#error "This file was generated using the moc from 6.4.2. It"
#error "cannot be used with the include files from this version of Qt."
#error "(The moc has changed too much.)"
#endif

#ifndef Q_CONSTINIT
#define Q_CONSTINIT
#endif

// Gives Qt the run-time description of FolderTreeview and the code that acts on it. A string table
// and an integer table describe the single signal, FolderSelected, and staticMetaObject ties them
// to the QTreeView description. Calls by number enter through qt_metacall, which lets the base
// class take its share of the ids before qt_static_metacall runs the signal. Emitting goes the
// other way: the signal body packs its argument and hands it to QMetaObject::activate. The tables,
// the switch and the activate call must agree on index 0.
QT_BEGIN_MOC_NAMESPACE
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
namespace {
// Holds four strings, so offsetsAndSizes has eight entries, an offset and a length for each. The
// char arrays have room for the closing zero, which the lengths leave out.
struct qt_meta_stringdata_FolderTreeview_t {
    uint offsetsAndSizes[8];
    char stringdata0[15];
    char stringdata1[15];
    char stringdata2[1];
    char stringdata3[5];
};
// Offsets count from the start of the struct, so the size of the number table is added: with
// 4-byte uints, "FolderSelected" sits at 32 + 15 = 47.
#define QT_MOC_LITERAL(ofs, len) \
    uint(sizeof(qt_meta_stringdata_FolderTreeview_t::offsetsAndSizes) + ofs), len 
Q_CONSTINIT static const qt_meta_stringdata_FolderTreeview_t qt_meta_stringdata_FolderTreeview = {
    {
        QT_MOC_LITERAL(0, 14),  // "FolderTreeview"
        QT_MOC_LITERAL(15, 14),  // "FolderSelected"
        QT_MOC_LITERAL(30, 0),  // ""
        QT_MOC_LITERAL(31, 4)   // "path"
    },
    "FolderTreeview",
    "FolderSelected",
    "",
    "path"
};
#undef QT_MOC_LITERAL
} // unnamed namespace

// The header takes 14 entries, so the method rows begin at index 14. The one row is six entries
// long, which puts its parameters at 14 + 6 = 20: the return type, the argument type, then 3, the
// string index of "path".
Q_CONSTINIT static const uint qt_meta_data_FolderTreeview[] = {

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
       1,    1,   20,    2, 0x06,    1 /* Public */,

 // signals: parameters
    QMetaType::Void, QMetaType::QString,    3,

       0        // eod
};

// The type list is read by position: entry 0 is the class, and the signal's row starts at entry 1
// with its return type, followed by its argument.
Q_CONSTINIT const QMetaObject FolderTreeview::staticMetaObject = { {
    QMetaObject::SuperData::link<QTreeView::staticMetaObject>(),
    qt_meta_stringdata_FolderTreeview.offsetsAndSizes,
    qt_meta_data_FolderTreeview,
    qt_static_metacall,
    nullptr,
    qt_incomplete_metaTypeArray<qt_meta_stringdata_FolderTreeview_t,
        // Q_OBJECT / Q_GADGET
        QtPrivate::TypeAndForceComplete<FolderTreeview, std::true_type>,
        // method 'FolderSelected'
        QtPrivate::TypeAndForceComplete<void, std::false_type>,
        QtPrivate::TypeAndForceComplete<const QString &, std::false_type>
    >,
    nullptr
} };

void FolderTreeview::qt_static_metacall(QObject *_o, QMetaObject::Call _c, int _id, void **_a)
{
    if (_c == QMetaObject::InvokeMetaMethod) {
        auto *_t = static_cast<FolderTreeview *>(_o);
        (void)_t;
        switch (_id) {
        // _a[0] is kept for a return value, so the first argument is in _a[1].
        case 0: _t->FolderSelected((*reinterpret_cast< std::add_pointer_t<QString>>(_a[1]))); break;
        default: ;
        }
    } else if (_c == QMetaObject::IndexOfMethod) {
        int *result = reinterpret_cast<int *>(_a[0]);
        {
            using _t = void (FolderTreeview::*)(const QString & );
            // Pointer-based connects look up a signal's index this way; with no match, *result
            // keeps the value the caller gave it.
            if (_t _q_method = &FolderTreeview::FolderSelected; *reinterpret_cast<_t *>(_a[1]) == _q_method) {
                *result = 0;
                return;
            }
        }
    }
}

const QMetaObject *FolderTreeview::metaObject() const
{
    // A dynamic meta object, such as one installed by QML, takes precedence over the static one.
    return QObject::d_ptr->metaObject ? QObject::d_ptr->dynamicMetaObject() : &staticMetaObject;
}

void *FolderTreeview::qt_metacast(const char *_clname)
{
    if (!_clname) return nullptr;
    if (!strcmp(_clname, qt_meta_stringdata_FolderTreeview.stringdata0))
        return static_cast<void*>(this);
    return QTreeView::qt_metacast(_clname);
}

int FolderTreeview::qt_metacall(QMetaObject::Call _c, int _id, void **_a)
{
    // The base class goes first and takes its own methods off the id. A negative result means that
    // it has already handled the call.
    _id = QTreeView::qt_metacall(_c, _id, _a);
    if (_id < 0)
        return _id;
    if (_c == QMetaObject::InvokeMetaMethod) {
        if (_id < 1)
            qt_static_metacall(this, _c, _id, _a);
        // Taking off this class's one method makes id 0 come back as -1, meaning handled, while id
        // 1 becomes 0 for a derived class.
        _id -= 1;
    } else if (_c == QMetaObject::RegisterMethodArgumentMetaType) {
        if (_id < 1)
            *reinterpret_cast<QMetaType *>(_a[0]) = QMetaType();
        _id -= 1;
    }
    return _id;
}

// SIGNAL 0
void FolderTreeview::FolderSelected(const QString & _t1)
{
    // The array holds the address of the caller's string, not a copy; entry 0 is null because the
    // signal returns nothing.
    void *_a[] = { nullptr, const_cast<void*>(reinterpret_cast<const void*>(std::addressof(_t1))) };
    QMetaObject::activate(this, &staticMetaObject, 0, _a);
}
QT_WARNING_POP
QT_END_MOC_NAMESPACE
