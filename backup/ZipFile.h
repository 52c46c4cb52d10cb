#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

struct zip;

// A thin hold on libzip: one zip file written from files and small texts,
// or read entry by entry. Every failure throws store::StoreError with the
// library's own words, so the caller only adds which copy it was.

namespace backup {

class ZipWriter
{
public:
    // Nothing is written until close(): libzip builds the file aside (as
    // `path` + ".XXXXXX") and moves it into place, so a failed copy leaves
    // no half zip behind. `path` is the caller's: a name it reserved with an
    // empty file of its own, or a free one; what is there is replaced.
    explicit ZipWriter(const QString &path);
    ~ZipWriter();
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    void addFile(const QString &entryName, const QString &sourceFile);
    void addData(const QString &entryName, const QByteArray &data);
    // Compresses and writes everything; `progress` receives 0.0 to 1.0.
    void close(const std::function<void(double)> &progress = {});

private:
    zip *m_zip = nullptr;
    QString m_path;
    std::vector<QByteArray> m_buffers; // libzip reads them only at close()
    std::function<void(double)> m_progress;
    static void onProgress(zip *, double done, void *self);
};

class ZipReader
{
public:
    explicit ZipReader(const QString &path);
    ~ZipReader();
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;

    QStringList entries() const;
    bool contains(const QString &entryName) const;
    // The whole entry; refuses entries larger than `limit` bytes.
    QByteArray read(const QString &entryName, qint64 limit) const;
    // Writes the entry into a new file; a damaged entry (its checksum does
    // not match) throws.
    void extract(const QString &entryName, const QString &targetFile) const;
    // Reads the entry through to its end, so that its checksum is compared,
    // and checks it holds `expectedSize` bytes; throws when it does not.
    void verify(const QString &entryName, qint64 expectedSize) const;

private:
    zip *m_zip = nullptr;
    QString m_path;
};

} // namespace backup
