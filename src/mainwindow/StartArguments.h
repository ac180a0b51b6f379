#pragma once
// What the program is started on: the files and folders of its command line
// (a desktop's "Open with", a file manager, a second start handing its
// arguments to the running window).
#include <QString>
#include <QStringList>

// One command-line argument as an absolute, clean local path: a relative path
// is taken from workingFolder, a file:// address is decoded ("%20" a blank).
// A name that reads like an address ("shot:1.jpg") is a path when the working
// folder holds it. Any other address is returned as given; fncStartRequest
// reports it.
QString fncStartArgumentPath(const QString& argument, const QString& workingFolder);
QStringList fncStartArgumentPaths(const QStringList& arguments, const QString& workingFolder);

struct StartRequest {
    // The folder to list; empty when no argument named an existing file or folder.
    QString folder;
    // The files to select in that folder, in the order given; the first is previewed.
    QStringList files;
    // One line for every argument that cannot be opened.
    QStringList problems;
};

// The first usable argument decides the folder: a folder is listed as it is,
// a file's own folder is listed with the file selected. Later files of that
// folder are selected too; everything else is reported.
StartRequest fncStartRequest(const QStringList& paths);
