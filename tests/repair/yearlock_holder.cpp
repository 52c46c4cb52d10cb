// Not a test: a second process that opens a year archive the way
// centroservizi does (through the table store, which takes the year lock)
// and keeps it open until its standard input closes or it is killed.
// Prints "aperto" once the archive is open, or the store's message.
#include <store/Archive.h>
#include <store/StoreError.h>

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "uso: yearlock_holder CARTELLA\n");
        return 64;
    }
    try {
        auto archive = store::Archive::open(QString::fromLocal8Bit(argv[1]));
        archive->db().exec("SELECT count(*) FROM sqlite_master");
        std::printf("aperto\n");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
    } catch (const store::StoreError &e) {
        std::printf("%s\n", e.what());
        std::fflush(stdout);
        return 1;
    }
    return 0;
}
