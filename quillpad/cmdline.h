// The command line of Quill Pad as a plain value, parsed before any window
// exists. Switches come first and are recognised without regard to case:
// "-MIN"/"-M" start minimized, "-RO"/"-R" open every file of the line
// read-only, any other word beginning with "-" is illegal (kept as typed for
// the message) and skipped. The first word not beginning with "-" ends the
// switches; it and every later word are file names, kept exactly as typed.
#pragma once

#include <QString>
#include <QStringList>

struct CommandLine {
    bool minimized = false; // -MIN or -M
    bool readOnly = false;  // -RO or -R
    QStringList illegal;    // unknown switches, as typed, in order
    QStringList files;      // file names as typed (relative or absolute, maybe wildcards)
    bool empty() const { return files.isEmpty() && illegal.isEmpty() && !minimized && !readOnly; }
};

// Parses the words of the command line (argv without the program name).
CommandLine parseCommandLine(const QStringList &words);

// Splits a line into blank-separated words; a word in double quotes may
// hold blanks (the quotes are dropped). joinCommandWords is its inverse.
QStringList splitCommandWords(const QString &line);
QString joinCommandWords(const QStringList &words);

// "Illegal command line parameter - '" + word + "'".
QString illegalParameterMessage(const QString &word);

// Turns one file name of the command line into full paths: a name not
// beginning with "/" is taken relative to cwd; a name whose last component
// holds "*" or "?" is a wildcard, expanded by the one rule of
// QpFiles::expandWildcard (empty when nothing matches). Any other name gives
// its one full path, whether or not the file exists.
QStringList expandFileName(const QString &name, const QString &cwd);
