// Private profile files ("INI" files): sections and keys found without
// regard to case, file order kept, a write replaces the value in place or
// appends the key (and the section), writing a section with neither key nor
// value deletes it, and the file is created on the first write. Every call
// reads and writes the file itself, so two Profile objects on one path see
// each other's writes. Writes go through a temporary file and a rename.
// A file is parsed once and again only when it changed (size, times, inode).
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

class Profile {
  public:
    explicit Profile(QString path);

    const QString &path() const { return path_; }

    // The value of key in section, or nullopt when the file, the section or
    // the key is missing.
    std::optional<QString> read(const QString &section, const QString &key) const;
    // Replaces or appends key=value; returns false when the file cannot be
    // written or when section or key could not be read back (empty, a line
    // break, "]" in a section, "=" in a key).
    bool write(const QString &section, const QString &key, const QString &value);
    // Several keys (each named once) of one section in one rewrite of the
    // file; false, with nothing written, when one name is refused.
    bool write(const QString &section, const QList<std::pair<QString, QString>> &entries);
    // Removes the whole section; returns false when the file cannot be written.
    bool deleteSection(const QString &section);
    // Removes one key (for files of other programs, such as mimeapps.list;
    // Quill Pad's own keys are written empty instead). True when the key is
    // gone afterwards.
    bool removeKey(const QString &section, const QString &key);
    // The keys of section in file order (empty when it is missing).
    QStringList keys(const QString &section) const;

  private:
    QString path_;
};
