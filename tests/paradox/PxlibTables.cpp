#include "PxlibTables.h"

#include <paradox/ValueCodec.h>

#include <QDateTime>

#include <iconv.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

using namespace paradox;

namespace pxlibtables {

QByteArray toCodePage(const QString &text, int codePage)
{
    iconv_t cd = iconv_open(QStringLiteral("CP%1").arg(codePage).toLatin1().constData(), "UTF-8");
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 2 + 1, '\0');
    char *inPtr = in.data();
    char *outPtr = out.data();
    size_t inLeft = size_t(in.size());
    size_t outLeft = size_t(out.size() - 1);
    iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    out.truncate(out.size() - 1 - qsizetype(outLeft));
    return out;
}

void silence(pxdoc_t *, int, const char *message, void *) { qWarning("pxlib: %s", message); }

bool writeWithPxlib(const QString &path, const TableLayout &layout, const QList<Record> &records, int blockSizeKb)
{
    pxdoc_t *doc = PX_new2(silence, nullptr, nullptr, nullptr);
    const int count = int(layout.fields.size());
    auto *fields = static_cast<pxfield_t *>(doc->malloc(doc, sizeof(pxfield_t) * size_t(count), "test"));
    for (int i = 0; i < count; ++i) {
        const Field &field = layout.fields.at(i);
        const QByteArray name = field.name.toLatin1();
        fields[i].px_fname = static_cast<char *>(doc->malloc(doc, size_t(name.size() + 1), "test"));
        memcpy(fields[i].px_fname, name.constData(), size_t(name.size() + 1));
        fields[i].px_ftype = char(field.type);
        fields[i].px_flen = field.recordSize();
        fields[i].px_fdc = field.type == FieldType::Bcd ? field.size : 0;
    }
    if (PX_create_file(doc, fields, count, path.toLocal8Bit().constData(),
                       layout.keyFieldCount ? pxfFileTypIndexDB : pxfFileTypNonIndexDB) < 0) {
        PX_delete(doc);
        return false;
    }
    PX_set_parameter(doc, "tablename", "pxlib");
    PX_set_value(doc, "codepage", float(layout.codePage));
    PX_set_value(doc, "numprimkeys", float(layout.keyFieldCount));
    // This pxlib has no setting for the block size; its header field is set
    // before the first block is written, and every block follows it.
    if (blockSizeKb > 0)
        doc->px_head->px_maxtablesize = blockSizeKb;
    // Records go through pxlib's own encoders (which also convert the
    // text); a blank field is left all zeros, Paradox's blank.
    QByteArray raw(layout.recordSize(), '\0');
    for (const Record &record : records) {
        raw.fill('\0');
        char *data = raw.data();
        for (int i = 0; i < count; ++i) {
            const Field &field = layout.fields.at(i);
            const QVariant &v = record.at(i);
            const int len = field.recordSize();
            // pxlib as packaged does not convert text it is given (its
            // input encoding is ignored on write), so it gets code page bytes.
            QByteArray text = field.type == FieldType::Bytes ? v.toByteArray() : toCodePage(v.toString(), layout.codePage);
            if (!v.isNull()) {
                switch (field.type) {
                case FieldType::Alpha: PX_put_data_alpha(doc, data, len, text.data()); break;
                case FieldType::Bytes: PX_put_data_bytes(doc, data, len, text.data()); break;
                case FieldType::Bcd: PX_put_data_bcd(doc, data, field.size, text.data()); break;
                case FieldType::Date:
                    PX_put_data_long(doc, data, len, int(v.toDate().toJulianDay() - ValueCodec::kJulianDayOfDayZero));
                    break;
                case FieldType::Time: PX_put_data_long(doc, data, len, v.toTime().msecsSinceStartOfDay()); break;
                case FieldType::Timestamp: {
                    const QDateTime t = v.toDateTime();
                    PX_put_data_double(doc, data, len, double((t.date().toJulianDay() - ValueCodec::kJulianDayOfDayZero) * 86400000
                                                              + t.time().msecsSinceStartOfDay()));
                    break;
                }
                case FieldType::Logical: PX_put_data_byte(doc, data, len, v.toBool() ? 1 : 0); break;
                case FieldType::Short: PX_put_data_short(doc, data, len, short(v.toInt())); break;
                case FieldType::Number: case FieldType::Currency: PX_put_data_double(doc, data, len, v.toDouble()); break;
                default: PX_put_data_long(doc, data, len, v.toInt()); break;
                }
            }
            data += len;
        }
        if (PX_put_record(doc, raw.data()) < 0)
            return false;
    }
    PX_close(doc);
    PX_delete(doc);
    return true;
}

namespace {

void quiet(pxdoc_t *, int, const char *, void *) {}

bool writeAll(int fd, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

std::optional<QList<QByteArray>> rawRecordsReadByPxlib(const QString &path)
{
    const QByteArray file = path.toLocal8Bit();
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        // The child: pxlib only, then out without running anything of the
        // parent's (no Qt, no atexit handlers).
        ::close(fds[0]);
        // A damaged chain can send pxlib over tens of thousands of blocks for
        // each record: one second of processor time (however loaded the
        // machine; a sound table of thousands of records needs a fraction
        // of it) and it is stopped, and counted as not finishing.
        const struct rlimit cpu = {1, 1};
        ::setrlimit(RLIMIT_CPU, &cpu);
        ::alarm(60);
        // pxlib prints what it finds wrong; the test says what matters.
        const int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull >= 0)
            ::dup2(devNull, 2);
        pxdoc_t *doc = PX_new2(quiet, nullptr, nullptr, nullptr);
        if (!doc || PX_open_file(doc, file.constData()) < 0)
            ::_exit(0);
        const int count = PX_get_num_records(doc);
        const int size = PX_get_recordsize(doc);
        if (size <= 0 || !writeAll(fds[1], &size, sizeof size))
            ::_exit(0);
        // A chain that loops gives the same records again and again: no
        // more are read than the file could hold.
        struct stat info {};
        const long long most = ::stat(file.constData(), &info) == 0 ? info.st_size / size + 1 : 0;
        std::vector<char> raw(static_cast<size_t>(size));
        for (int r = 0; r < count && r < most; ++r) {
            std::fill(raw.begin(), raw.end(), 0);
            int deleted = 0;
            pxdatablockinfo_t where {};
            // Past the first record it cannot find it finds none: every
            // look-up walks the same chain from its start.
            if (!PX_get_record2(doc, r, raw.data(), &deleted, &where))
                break;
            // pxlib hands back a record the file ends inside of, its
            // missing bytes as zeros: those bytes were not read.
            if (where.recordpos + size > info.st_size)
                continue;
            if (!writeAll(fds[1], raw.data(), raw.size()))
                break;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray all;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        all.append(buffer, n);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    QList<QByteArray> records;
    if (all.size() < qsizetype(sizeof(int)))
        return records;
    int size = 0;
    memcpy(&size, all.constData(), sizeof size);
    for (qsizetype at = sizeof size; size > 0 && at + size <= all.size(); at += size)
        records.append(all.mid(at, size));
    return records;
}

} // namespace pxlibtables
