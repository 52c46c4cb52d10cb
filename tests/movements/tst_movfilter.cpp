/*
 * Checks the filter text that movements::buildFilter assembles from the panel's date boxes,
 * client, technician, kind and evasion choice, and the fixed texts of startFilter and kindFilter.
 * Each row of build_data feeds the panel values; build looks names up through in-memory name-to-id
 * tables, so names outside those tables show how an unknown name is handled. Exact strings are
 * compared, so the spacing and the clause order are part of what is tested.
 */
#include "movements/MovFilter.h"

#include <QMap>
#include <QTest>

using movements::FilterPanelValues;

// The filter texts of the movement register, letter by letter: they are
// shown to the user in the top line and printed under the lists' titles.
class TestMovFilter : public QObject
{
    Q_OBJECT

    static movements::NameLookup table(const QMap<QString, QString> &ids)
    {
        // Turns a map into the lookup buildFilter expects: a listed name yields its id, any other
        // name yields nullopt.
        return [ids](const QString &name) -> std::optional<QString> {
            if (!ids.contains(name))
                return std::nullopt;
            return ids.value(name);
        };
    }

private slots:
    void build_data()
    {
        QTest::addColumn<QStringList>("dates"); // data dal, al, app dal, al
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("technician");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("evasion");
        QTest::addColumn<QString>("expected");
        // A box holding this mask counts as not filled, like an empty string; the rows use it to
        // leave date boxes blank.
        const QString e = movements::kEmptyDateMask;
        const QStringList march{"01/03/2006", "31/03/2006", "01/03/2006", "31/03/2006"};
        // Clauses come in a fixed order: entry dates, appointment dates, client, technician, kind,
        // evasion. The two bounds of a date pair are joined by " and (", and groups by " and(".
        QTest::newRow("the full example")
            << march << "ALFA SRL" << "ROSSI MARIO 12" << "VENDITA" << int(FilterPanelValues::NotDone)
            << "([data]>='01/03/2006') and ([data]<='31/03/2006') and([data_app]>='01/03/2006') and "
               "([data_app]<='31/03/2006') and([id_esercizio]='12') and([id_tecnico]='3') and([id_tipomov]='2') "
               "and([evasa_sn]='false')";
        QTest::newRow("appointment dates alone")
            << QStringList{e, e, "01/03/2006", "31/03/2006"} << "" << "" << "" << int(FilterPanelValues::All)
            << "([data_app]>='01/03/2006') and ([data_app]<='31/03/2006')";
        // A date condition is written only when both boxes of its pair are filled. Here only the
        // first entry date and the last appointment date are set, so no pair is complete and the
        // result is empty.
        QTest::newRow("one box of each group filled")
            << QStringList{"01/03/2006", e, e, "31/03/2006"} << "" << "" << "" << int(FilterPanelValues::All) << "";
        // An empty text counts as unfilled just like the mask, so again neither pair is complete.
        QTest::newRow("one box filled, the other empty text")
            << QStringList{"", "31/03/2006", "01/03/2006", ""} << "" << "" << "" << int(FilterPanelValues::All) << "";
        QTest::newRow("Evasi alone") << QStringList{e, e, e, e} << "" << "" << "" << int(FilterPanelValues::Done)
                                     << "([evasa_sn]='true')";
        QTest::newRow("kind alone") << QStringList{e, e, e, e} << "" << "" << "VENDITA" << int(FilterPanelValues::All)
                                    << "([id_tipomov]='2')";
        QTest::newRow("technician then Non Evasi")
            << QStringList{e, e, e, e} << "" << "ROSSI MARIO 12" << "" << int(FilterPanelValues::NotDone)
            << "([id_tecnico]='3') and([evasa_sn]='false')";
        // A name missing from the table still adds a clause, the range >= 1 and <= 0, which no id
        // can satisfy, so the list comes out empty instead of unfiltered.
        QTest::newRow("a client matching no row")
            << QStringList{e, e, e, e} << "ALFA" << "" << "" << int(FilterPanelValues::All)
            << "([id_esercizio]>='1') and ([id_esercizio]<='0')";
        // The lookup is QMap::contains, which is case-sensitive, so "vendita" misses "VENDITA" and
        // gets the impossible range.
        QTest::newRow("a kind in other letters matches no row")
            << QStringList{e, e, e, e} << "" << "" << "vendita" << int(FilterPanelValues::Done)
            << "([id_tipomov]>='1') and ([id_tipomov]<='0') and([evasa_sn]='true')";
        QTest::newRow("a quote in a name")
            << QStringList{e, e, e, e} << "L'ALBA" << "" << "" << int(FilterPanelValues::All) << "([id_esercizio]='7')";
        QTest::newRow("nothing filled") << QStringList{e, e, e, e} << "" << "" << "" << int(FilterPanelValues::All)
                                        << "";
    }
    void build()
    {
        QFETCH(QStringList, dates);
        QFETCH(QString, client);
        QFETCH(QString, technician);
        QFETCH(QString, kind);
        QFETCH(int, evasion);
        QFETCH(QString, expected);
        FilterPanelValues v;
        v.dataFrom = dates[0];
        v.dataTo = dates[1];
        v.appFrom = dates[2];
        v.appTo = dates[3];
        v.client = client;
        v.technician = technician;
        v.kind = kind;
        // The data column holds an int, so it is cast back to the enum here.
        v.evasion = FilterPanelValues::Evasion(evasion);
        const QString built = movements::buildFilter(v, table({{"ALFA SRL", "12"}, {"L'ALBA", "7"}}),
                                                     table({{"ROSSI MARIO 12", "3"}}), table({{"VENDITA", "2"}}));
        QCOMPARE(built, expected);
    }

    void startAndKindFilters_data()
    {
        QTest::addColumn<QString>("built");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole register") << movements::startFilter("14/12/2006")
                                        << "[data]='14/12/2006' or [data_app]='14/12/2006'";
        QTest::newRow("a kind's day") << movements::startFilter("14/12/2006", "9")
                                      << "([data]='14/12/2006' or [data_app]='14/12/2006') and ([id_tipomov]='9')";
        QTest::newRow("Tutti on a kind page") << movements::kindFilter("9") << "[Id_tipomov]='9'";
    }
    void startAndKindFilters()
    {
        QFETCH(QString, built);
        QFETCH(QString, expected);
        QCOMPARE(built, expected);
    }
};

QTEST_GUILESS_MAIN(TestMovFilter)
#include "tst_movfilter.moc"
