#include "ArchiveFixture.h"

#include "store/Cursor.h"
#include "store/Utility.h"
#include "store/codfis.h"

#include <QMetaProperty>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryFile>

using namespace store;

// The partita IVA check and the tax-code calculator, with the calculator's
// codes compared against codice-fiscale-js, an independent implementation.
class TestCodfis : public QObject
{
    Q_OBJECT

    static Tcodfis *person(Tcodfis &c, const QString &surname, const QString &name, Tcodfis::TSesso sex,
                           const QDate &birth, const QString &municipality)
    {
        c.setCognome(surname);
        c.setNome(name);
        c.setSesso(sex);
        c.setData_Nascita(birth);
        c.setCodice_comune(municipality);
        return &c;
    }

private slots:
    // ---- partita IVA -------------------------------------------------------

    void partitaIva_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // Check digits worked by hand: 0074311015 gives 12 from the odd
        // places and 11 from the doubled even ones, sum 23, check 7;
        // 0111460100 gives 5 + 9 = 14, check 6; 1234567890 gives
        // 25 + 22 = 47, check 3.
        QTest::newRow("valid 00743110157") << "00743110157" << true;
        QTest::newRow("valid 01114601006") << "01114601006" << true;
        QTest::newRow("valid 12345678903") << "12345678903" << true;
        // the check digit fits, but no taxpayer has it: a placeholder
        QTest::newRow("all zeros") << "00000000000" << false;
        QTest::newRow("check digit changed") << "00743110158" << false;
        QTest::newRow("first digit changed") << "10743110157" << false;
        QTest::newRow("doubled digit changed") << "01114601016" << false;
        QTest::newRow("middle digit changed") << "12345978903" << false;
        QTest::newRow("blank before") << " 12345678903" << false;
        QTest::newRow("blank after") << "12345678903 " << false;
        QTest::newRow("blanks around") << "  01114601006  " << false;
        QTest::newRow("letter inside") << "0074311A157" << false;
        QTest::newRow("letter as check") << "1234567890A" << false;
        QTest::newRow("letter first") << "X0743110157" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("ten zeros") << "0000000000" << false;
        QTest::newRow("short") << "0074311015" << false;
        // the first ten digits and the last character agree, yet twelve
        // digits are not a partita IVA
        QTest::newRow("twelve digits") << "123456789033" << false;
        QTest::newRow("eleven with a sign") << "-2345678903" << false;
    }

    void partitaIva()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(Utility::PartitaIvaValida(text), valid);
    }

    // ---- the component -----------------------------------------------------

    void newComponent()
    {
        Tcodfis c;
        QCOMPARE(c.codfis(), QString(16, QLatin1Char(' ')));
        QVERIFY(!c.Valido());
        QVERIFY(c.cognome().isEmpty());
        QVERIFY(c.nome().isEmpty());
        QVERIFY(c.Codice_comune().isEmpty());
        QCOMPARE(c.sesso(), Tcodfis::M);
        // Valido only follows computations and checks
        c.setValido(true);
        QVERIFY(!c.Valido());
    }

    void sharedInstanceStartsValid()
    {
        QObject owner;
        Tcodfis *c = Tcodfis::createShared(&owner);
        QCOMPARE(c->parent(), &owner);
        QCOMPARE(c->codfis(), Tcodfis::sampleCode());
        QVERIFY(c->Valido());
    }

    void publishedPropertiesInOrder()
    {
        const QMetaObject &mo = Tcodfis::staticMetaObject;
        QStringList names;
        for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i)
            names << QString::fromLatin1(mo.property(i).name());
        QCOMPARE(names, QStringList({"Valido", "codfis", "cognome", "nome", "sesso", "Data_Nascita", "Codice_comune",
                                     "OnError"}));
        // the sex is an enumeration with M first
        const QMetaEnum sex = mo.property(mo.indexOfProperty("sesso")).enumerator();
        QCOMPARE(sex.keyCount(), 2);
        QCOMPARE(QString(sex.key(0)), QString("M"));
        QCOMPARE(QString(sex.key(1)), QString("F"));
        // properties stay between computations
        Tcodfis c;
        QVERIFY(c.setProperty("cognome", "ROSSI"));
        person(c, "ROSSI", "MARIO", Tcodfis::M, QDate(1980, 1, 1), "H501")->Calcola();
        QCOMPARE(c.property("cognome").toString(), QString("ROSSI"));
        QCOMPARE(c.property("Codice_comune").toString(), QString("H501"));
    }

    void calcola_data()
    {
        QTest::addColumn<QString>("surname");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("sex");
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<QString>("municipality");
        QTest::addColumn<QString>("expected"); // code, or error code
        QTest::addColumn<bool>("failed");
        const int M = Tcodfis::M, F = Tcodfis::F;
        const QDate d(1980, 1, 1);
        QTest::newRow("plain") << "ROSSI" << "MARIO" << M << d << "H501" << "RSSMRA80A01H501U" << false;
        QTest::newRow("small letters and blanks") << "  rossi " << " mario" << M << d << "H501" << "RSSMRA80A01H501U"
                                                  << false;
        QTest::newRow("apostrophe") << "D'ARCO" << "MARIA" << F << QDate(1975, 7, 5) << "F205" << "DRCMRA75L45F205L"
                                    << false;
        QTest::newRow("one consonant") << "FO" << "LUCA" << M << QDate(1969, 12, 31) << "L219" << "FOXLCU69T31L219L"
                                       << false;
        QTest::newRow("name of four consonants") << "VERDI" << "GIANFRANCO" << M << QDate(2001, 2, 28) << "A944"
                                                 << "VRDGFR01B28A944X" << false;
        // four consonants before the first vowel: 1st, 3rd and 4th
        QTest::newRow("consonants before the vowel") << "PETROV" << "MSTISLAV" << M << QDate(1990, 6, 15) << "Z154"
                                                     << "PTRMTS90H15Z154J" << false;
        QTest::newRow("vowels only, three kept") << "AIE" << "IOIE" << F << QDate(1955, 3, 1) << "H501"
                                                 << "AIEIOI55C41H501O" << false;
        QTest::newRow("woman on the 31st") << "BIANCHI" << "ANNA" << F << QDate(1988, 10, 31) << "G273"
                                           << "BNCNNA88R71G273O" << false;
        QTest::newRow("surname too short") << " R " << "MARIO" << M << d << "H501" << "3" << true;
        QTest::newRow("digit in surname") << "R0SSI" << "MARIO" << M << d << "H501" << "10" << true;
        // accented letters count as their plain letters, in either case
        QTest::newRow("accented surname") << "CANTÙ" << "MARIO" << M << d << "H501" << "CNTMRA80A01H501O" << false;
        QTest::newRow("accented name") << "ROSSI" << "NICOLÒ" << M << d << "H501" << "RSSNCL80A01H501D" << false;
        QTest::newRow("small accented letters") << "cantù" << "nicolò" << M << d << "H501" << "CNTNCL80A01H501X"
                                                << false;
        QTest::newRow("accented vowel is a vowel") << "FÒ" << "LUCA" << M << d << "H501" << "FOXLCU80A01H501Y"
                                                   << false;
        QTest::newRow("umlaut and acute") << "MÜLLER" << "JOSÉ" << M << QDate(1985, 3, 12) << "Z112"
                                          << "MLLJSO85C12Z112E" << false;
        // a hyphen separates like a blank
        QTest::newRow("hyphenated") << "DE-LUCA" << "ANNA-MARIA" << F << d << "H501" << "DLCNMR80A41H501L" << false;
        // a letter with no plain form is still refused by name
        QTest::newRow("letter without a plain form") << "GROß" << "MARIO" << M << d << "H501" << "1ß" << true;
        QTest::newRow("other sign in name") << "ROSSI" << "MARIO." << M << d << "H501" << "2." << true;
        QTest::newRow("surname without vowels") << "BRT" << "MARIO" << M << d << "H501" << "4" << true;
        QTest::newRow("name too short") << "ROSSI" << "M" << M << d << "H501" << "5" << true;
        QTest::newRow("name of three consonants") << "ROSSI" << "BRT" << M << d << "H501" << "6" << true;
        QTest::newRow("no birth date") << "ROSSI" << "MARIO" << M << QDate() << "H501" << Tcodfis::kErrorDate << true;
        QTest::newRow("no municipality") << "ROSSI" << "MARIO" << M << d << "" << Tcodfis::kErrorMunicipality << true;
        QTest::newRow("small-letter municipality") << "ROSSI" << "MARIO" << M << d << "h501"
                                                   << Tcodfis::kErrorMunicipality << true;
        QTest::newRow("municipality of five") << "ROSSI" << "MARIO" << M << d << "H5011" << Tcodfis::kErrorMunicipality
                                              << true;
    }

    void calcola()
    {
        QFETCH(QString, surname);
        QFETCH(QString, name);
        QFETCH(int, sex);
        QFETCH(QDate, birth);
        QFETCH(QString, municipality);
        QFETCH(QString, expected);
        QFETCH(bool, failed);
        Tcodfis c;
        person(c, surname, name, Tcodfis::TSesso(sex), birth, municipality)->Calcola();
        QCOMPARE(c.codfis(), expected);
        QVERIFY(c.Valido()); // a computation always leaves the calculator valid
        QCOMPARE(c.lastError(), failed ? expected : QString());
        if (!failed) {
            // a computed code passes its own check
            c.setCodfis(c.codfis());
            QVERIFY(c.Valido());
        }
    }

    void successClearsTheLastError()
    {
        Tcodfis c;
        person(c, "BRT", "MARIO", Tcodfis::M, QDate(1980, 1, 1), "H501")->Calcola();
        QCOMPARE(c.lastError(), QString("4"));
        c.setCognome("ROSSI");
        c.Calcola();
        QVERIFY(c.lastError().isEmpty());
        QCOMPARE(c.codfis(), QString("RSSMRA80A01H501U"));
    }

    void verifica_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("valid");
        QTest::newRow("valid") << "RSSMRA80A01H501U" << true;
        QTest::newRow("wrong control") << "RSSMRA80A01H501V" << false;
        QTest::newRow("digit changed") << "RSSMRA81A01H501U" << false;
        // coinciding codes: digits turned into letters, control recomputed
        QTest::newRow("coinciding code") << "RSSMRA80A01H50MM" << true;
        QTest::newRow("characters after the 16th") << "RSSMRA80A01H501UXYZ" << true;
        QTest::newRow("blank before") << " RSSMRA80A01H501U" << false;
        QTest::newRow("small letters") << "rssmra80a01h501u" << false;
        QTest::newRow("fifteen") << "RSSMRA80A01H501" << false;
        QTest::newRow("sixteen blanks") << QString(16, QLatin1Char(' ')) << false;
        QTest::newRow("empty") << "" << false;
    }

    void verifica()
    {
        QFETCH(QString, code);
        QFETCH(bool, valid);
        Tcodfis c;
        c.setCodfis(Tcodfis::sampleCode()); // start valid, so a failure must clear it
        QStringList raised;
        c.setOnError([&](QObject *sender, QString &failing) {
            QCOMPARE(sender, &c);
            QVERIFY(c.Valido()); // raised before Valido turns false
            raised << failing;
        });
        c.setCodfis(code);
        QCOMPARE(c.Valido(), valid);
        QCOMPARE(c.codfis(), code);
        QCOMPARE(raised, valid ? QStringList() : QStringList{code});
    }

    void errorHandlerMayChangeTheCode()
    {
        Tcodfis c;
        c.setOnError([](QObject *, QString &code) { code = QStringLiteral("SCARTATO"); });
        c.setCodfis("RSSMRA80A01H501V");
        QVERIFY(!c.Valido());
        QCOMPARE(c.codfis(), QString("SCARTATO"));
        // and without a handler a failure is only Valido false
        Tcodfis quiet;
        quiet.setCodfis("");
        QVERIFY(!quiet.Valido());
        QVERIFY(quiet.codfis().isEmpty());
    }

    // ---- against an independent implementation -----------------------------

    void matchesCodiceFiscaleJs()
    {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (node.isEmpty())
            QSKIP("node is not installed: codice-fiscale-js cannot run (scripts/install-deps.sh installs it)");
        const QString modules = QStringLiteral(CS_ORACLE_DIR);
        QProcess install;
        install.start(QStringLiteral("bash"), {QStringLiteral(CS_ORACLE_INSTALL), modules});
        if (!install.waitForFinished(600000) || install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0)
            QSKIP(qPrintable(QStringLiteral("codice-fiscale-js could not be installed with npm: ")
                             + QString::fromUtf8(install.readAllStandardError()).trimmed()));

        const QMap<QString, QString> codes = cadastralCodes();
        QVERIFY(codes.size() > 7000);
        // someone born abroad is found through the state's row
        QCOMPARE(codes.value(QStringLiteral("GERMANIA")), QStringLiteral("Z112"));
        QList<Person> people = generatePeople(codes.values(), 400);
        // accented letters read as plain ones, double surnames and names with
        // a hyphen, births abroad. codice-fiscale-js drops an accented letter
        // where the rule reads it plain, so here the accented letter is never
        // one of the three taken; "FÒ" in the table above is the case where it is.
        people << Person{QStringLiteral("ROSSI"), QStringLiteral("NICOLÒ"), false, QDate(1980, 1, 1), codes.value("ROMA")}
               << Person{QStringLiteral("CANTÙ"), QStringLiteral("JOSÉ"), false, QDate(1966, 11, 30), codes.value("COMO")}
               << Person{QStringLiteral("ROSSI-BIANCHI"), QStringLiteral("ANNA-MARIA"), true, QDate(1975, 7, 5),
                         codes.value("MILANO")}
               << Person{QStringLiteral("MÜLLER"), QStringLiteral("KLAUS"), false, QDate(1970, 3, 12),
                         codes.value("GERMANIA")}
               << Person{QStringLiteral("DA SILVA"), QStringLiteral("PEDRO"), false, QDate(1991, 8, 24),
                         codes.value("BRASILE")};
        for (const Person &p : people)
            QVERIFY2(p.municipality.size() == 4, qPrintable(p.surname));

        QTemporaryFile input;
        QVERIFY(input.open());
        for (const Person &p : people)
            input.write((QStringList{p.surname, p.name, QString::number(p.birth.day()), QString::number(p.birth.month()),
                                     QString::number(p.birth.year()), p.female ? "F" : "M", p.municipality}
                             .join(QLatin1Char('\t'))
                         + QLatin1Char('\n'))
                            .toUtf8());
        input.close();
        QProcess oracle;
        oracle.start(node, {QStringLiteral(CS_ORACLE_SCRIPT), modules, input.fileName()});
        QVERIFY(oracle.waitForFinished(600000));
        QVERIFY2(oracle.exitCode() == 0, oracle.readAllStandardError().constData());
        const QStringList expected = QString::fromUtf8(oracle.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(expected.size(), people.size());

        int matched = 0;
        QStringList mismatches;
        for (int i = 0; i < people.size(); ++i) {
            const Person &p = people[i];
            Tcodfis c;
            person(c, p.surname, p.name, p.female ? Tcodfis::F : Tcodfis::M, p.birth, p.municipality)->Calcola();
            if (c.codfis() == expected[i])
                ++matched;
            else
                mismatches << QStringLiteral("%1 / %2 / %3: %4 instead of %5")
                                  .arg(p.surname, p.name, p.birth.toString(Qt::ISODate), c.codfis(), expected[i]);
        }
        qInfo("codice-fiscale-js: %d of %d people give the same code", matched, int(people.size()));
        QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.mid(0, 10).join(QLatin1Char('\n'))));
    }

private:
    struct Person
    {
        QString surname, name;
        bool female;
        QDate birth;
        QString municipality;
    };

    // COMUNE -> CODICEFISC of the template's municipalities and states.
    static QMap<QString, QString> cadastralCodes()
    {
        ArchiveFixture fx;
        Cursor comuni;
        comuni.setFolder(fx.folder());
        comuni.setTableName(QStringLiteral("COMUNI"));
        comuni.open();
        QMap<QString, QString> codes;
        for (comuni.first(); !comuni.eof(); comuni.next())
            codes.insert(comuni.fieldByName(QStringLiteral("COMUNE"))->asString(),
                         comuni.fieldByName(QStringLiteral("CODICEFISC"))->asString());
        return codes;
    }

    // Surnames and names as the registries hold them, plus made-up ones: with
    // apostrophes and blanks, one or two consonants, one vowel, vowels only,
    // four consonants before the first vowel. Every one has a vowel, or (for
    // names) four consonants, which is what the calculator needs to give a code.
    static QList<Person> generatePeople(const QStringList &municipalities, int count)
    {
        const QStringList surnames{"ROSSI", "D'ARCO", "DE LUCA", "DALL'OGLIO", "FO", "AI", "OIE", "LI", "XU",
                                   "RE", "ODDO", "STRZELCZYK", "SCHWARZ", "BRAMBILLA", "DI PIETRO", "MC'KAY",
                                   "LO RE", "EUA", "NG O", "YOUNG", "PAPADOPOULOS", "KWIATKOWSKI", "D'AMBROSIO",
                                   "IACOVELLI", "AMATO", "ZZA", "O'BRIEN", "VAN DER BERG"};
        const QStringList names{"MARIO", "MARIA", "GIANFRANCO", "MSTISLAV", "SCHWANHILD", "EVA", "IO", "AIA",
                                "ANNA MARIA", "GIAN LUCA", "CHRISTIAN", "YVONNE", "UGO", "ADA", "BRUNO", "LUCIA",
                                "D'ARTAGNAN", "FRANCESCO", "ELEONORA", "ALBERTO", "ZOE", "KSHTRN A", "BRNDL O",
                                "XI", "AIEIE"};
        static const char *const letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        QRandomGenerator rng(20240611);
        auto madeUp = [&](bool asName) {
            QString s;
            const int length = 2 + int(rng.bounded(9));
            for (int i = 0; i < length; ++i) {
                const quint32 roll = rng.bounded(20);
                if (i > 0 && i < length - 1 && roll == 0)
                    s += QLatin1Char('\'');
                else if (i > 0 && i < length - 1 && roll == 1)
                    s += QLatin1Char(' ');
                else
                    s += QLatin1Char(letters[rng.bounded(26)]);
            }
            int consonants = 0;
            bool vowel = false;
            for (QChar c : s) {
                if (QStringLiteral("AEIOU").contains(c))
                    vowel = true;
                else if (c.isLetter())
                    ++consonants;
            }
            if (!vowel && !(asName && consonants >= 4))
                s += QLatin1Char(QStringLiteral("AEIOU").at(int(rng.bounded(5))).toLatin1());
            return s;
        };
        QList<Person> out;
        for (int i = 0; i < count; ++i) {
            Person p;
            p.surname = i % 3 == 2 ? madeUp(false) : surnames[i % surnames.size()];
            p.name = i % 3 == 1 ? madeUp(true) : names[(i / 3) % names.size()];
            // every month with day 1, its last day and another, for both sexes
            p.female = (i / 36) % 2 == 1;
            const int month = 1 + i % 12;
            const int year = 1930 + int(rng.bounded(80));
            const int lastDay = QDate(year, month, 1).daysInMonth();
            const int pick = (i / 12) % 3;
            const int day = pick == 0 ? 1 : (pick == 1 ? lastDay : 1 + int(rng.bounded(lastDay)));
            p.birth = QDate(year, month, day);
            p.municipality = municipalities[int(rng.bounded(quint32(municipalities.size())))];
            out << p;
        }
        return out;
    }
};

QTEST_GUILESS_MAIN(TestCodfis)
#include "tst_codfis.moc"
