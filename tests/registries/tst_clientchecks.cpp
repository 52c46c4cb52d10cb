// The client rules with no window: the identity a client is stored with
// (partita IVA, codice fiscale, another client with the same one, the
// destination code) and what keeps a client from being deleted.
#include "RegistryFixture.h"

#include "registries/ClientChecks.h"
#include "store/codfis.h"

#include <QTest>

using registries::ClientChecks;
using Box = ClientChecks::Box;
// Registers the Box enum with Qt's type system so that QTest::addColumn<Box> and QFETCH can hold
// it in a data row.
Q_DECLARE_METATYPE(ClientChecks::Box)

namespace {
QString taxCode(const QString &first15)
{
    // Appends the control character worked out from the first fifteen characters, giving a
    // complete sixteen-character codice fiscale that the checks should accept as well formed.
    return first15 + store::Tcodfis::controlChar(first15);
}
} // namespace

class TestClientChecks : public QObject
{
    Q_OBJECT

    std::unique_ptr<RegistryFixture> m_fx;

private slots:
    // Client 1 a business, client 2 a private person with only a tax code.
    void init()
    {
        // QtTest calls init before each data row, so every row starts from a fresh register
        // holding only these two clients.
        m_fx = std::make_unique<RegistryFixture>();
        m_fx->addClient(1, "BAR SPORT", RegistryFixture::piva(1111111111));
        // Client 2 is written straight into the table with a Cf and no Piva, so the tax-code clash
        // rows have someone to clash with.
        m_fx->addRow("esercizio", {{"Id_esercizio", 2}, {"Ragione_sociale", "ROSSI MARIO"},
                                   {"Cf", taxCode("RSSMRA80A01H501")}});
        // The row was added behind the cursor's back; the refresh lets c_esercizio see it.
        m_fx->dm().c_esercizio->refresh();
    }
    void cleanup() { m_fx.reset(); }

    void identity_data()
    {
        QTest::addColumn<QString>("piva");
        QTest::addColumn<QString>("cf");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("inserting");
        QTest::addColumn<QString>("pivaAtStart");
        QTest::addColumn<QString>("cfAtStart");
        QTest::addColumn<QString>("message");
        QTest::addColumn<Box>("box");
        const QString bar = RegistryFixture::piva(1111111111);
        const QString fresh = RegistryFixture::piva(3333333333);
        const QString rossi = taxCode("RSSMRA80A01H501");
        const QString bianchi = taxCode("BNCLGU75B12F205");
        QString wrongPiva = fresh;
        // Bumps the digit at index 10 by one, wrapping 9 to 0 (a 4 becomes 5), so the number is
        // well formed but refused with kPivaError.
        wrongPiva[10] = QChar('0' + (wrongPiva[10].digitValue() + 1) % 10);
        QTest::newRow("new business") << fresh << "" << "" << true << "" << "" << "" << Box::None;
        QTest::newRow("new private person") << "" << bianchi << "" << true << "" << "" << "" << Box::None;
        // A company's tax code may be its partita IVA, so an eleven-digit Cf with no Piva passes.
        QTest::newRow("a company's tax code is its partita IVA")
            << "" << fresh << "" << true << "" << "" << "" << Box::None;
        QTest::newRow("neither") << "" << "" << "" << true << "" << "" << ClientChecks::kNoFiscalId << Box::Piva;
        QTest::newRow("wrong partita IVA") << wrongPiva << "" << "" << true << "" << "" << ClientChecks::kPivaError
                                           << Box::Piva;
        // Dropping the control character leaves fifteen characters, which is refused on the Cf
        // box.
        QTest::newRow("tax code too short")
            << "" << bianchi.left(15) << "" << true << "" << "" << ClientChecks::kCfError << Box::Cf;
        QTest::newRow("another's partita IVA")
            << bar << "" << "" << true << "" << "" << ClientChecks::kPivaExists << Box::Piva;
        QTest::newRow("another's tax code") << "" << rossi << "" << true << "" << "" << ClientChecks::kCfExists
                                            << Box::Cf;
        // A client being edited whose partita IVA is unchanged (pivaAtStart equals piva) does not
        // clash with its own stored row.
        QTest::newRow("editing itself, unchanged") << bar << "" << "" << false << bar << "" << "" << Box::None;
        // Here the client started as fresh and is being changed to bar, which client 1 already
        // holds, so the clash is reported.
        QTest::newRow("editing to another's partita IVA")
            << bar << "" << "" << false << fresh << "" << ClientChecks::kPivaExists << Box::Piva;
        QTest::newRow("private person editing itself") << "" << rossi << "" << false << "" << rossi << ""
                                                       << Box::None;
        // A sole trader: the partita IVA decides, the same person's tax code
        // as a private client does not clash.
        QTest::newRow("sole trader beside the private client")
            << fresh << rossi << "" << true << "" << "" << "" << Box::None;
        // Destination codes of seven and six upper-case characters are both accepted; lower case
        // or eight characters are refused on the CodiceDestinatario box.
        QTest::newRow("destination code of seven") << fresh << "" << "ABC1234" << true << "" << "" << "" << Box::None;
        QTest::newRow("destination code of six") << fresh << "" << "UFABCD" << true << "" << "" << "" << Box::None;
        QTest::newRow("destination code lower case")
            << fresh << "" << "abc1234" << true << "" << "" << ClientChecks::kCodiceDestinatarioError
            << Box::CodiceDestinatario;
        QTest::newRow("destination code too long")
            << fresh << "" << "ABC12345" << true << "" << "" << ClientChecks::kCodiceDestinatarioError
            << Box::CodiceDestinatario;
    }
    void identity()
    {
        QFETCH(QString, piva);
        QFETCH(QString, cf);
        QFETCH(QString, code);
        QFETCH(bool, inserting);
        QFETCH(QString, pivaAtStart);
        QFETCH(QString, cfAtStart);
        QFETCH(QString, message);
        QFETCH(Box, box);
        // A ClientChecks is built over the fixture's data module for each call, so no state
        // carries over between rows.
        const ClientChecks::Refusal refusal =
            ClientChecks(m_fx->dm()).checkIdentity(piva, cf, code, inserting, pivaAtStart, cfAtStart);
        QCOMPARE(refusal.message, message);
        QCOMPARE(refusal.box, box);
        // refused() is expected to be true exactly when a message is set.
        QCOMPARE(refusal.refused(), !message.isEmpty());
    }

    // The search for a clash is on the whole register, whatever filter a
    // window left on the shared clients; it leaves its own filter on the
    // second clients cursor.
    void clashFoundUnderAFilter()
    {
        // Both client cursors are narrowed to client 2, yet bar (client 1) must still be found.
        m_fx->dm().Tabesercizio->applyFilter("[Id_esercizio]='2'");
        m_fx->dm().c_esercizio->applyFilter("[Id_esercizio]='2'");
        const QString bar = RegistryFixture::piva(1111111111);
        QCOMPARE(ClientChecks(m_fx->dm()).checkIdentity(bar, "", "", true, "", "").message,
                 ClientChecks::kPivaExists);
        // The search replaces the filter on c_esercizio with one on the partita IVA looked for.
        QCOMPARE(m_fx->dm().c_esercizio->filter(), "[Piva]='" + bar + "'");
    }

    void references_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("movements");
        QTest::addColumn<bool>("contracts");
        QTest::newRow("nothing") << "" << "" << false << false;
        QTest::newRow("a movement") << "MOV" << "ID_ESERCIZIO" << true << false;
        QTest::newRow("a contract") << "ele_contratti" << "ID_CLIENTE" << false << true;
        // Another client's rows are not this one's.
        QTest::newRow("client 2's movement") << "MOV" << "" << false << false;
    }
    void references()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(bool, movements);
        QFETCH(bool, contracts);
        // The "nothing" row adds no row at all; the others add one whose key column holds 1, or 2
        // when no field is named.
        if (!table.isEmpty())
            m_fx->addRow(table, {{field.isEmpty() ? QStringLiteral("ID_ESERCIZIO") : field, field.isEmpty() ? 2 : 1}});
        // Shared cursors filtered away from the client hide nothing.
        m_fx->dm().Tabmov->applyFilter("[Id]='-1'");
        m_fx->dm().Tabcontratti->applyFilter("[ID]='-1'");
        // hasMovements and hasContracts read the folder for client 1, so the -1 filters left on
        // Tabmov and Tabcontratti do not hide the rows added.
        QCOMPARE(ClientChecks::hasMovements(m_fx->folder(), 1), movements);
        QCOMPARE(ClientChecks::hasContracts(m_fx->folder(), 1), contracts);
    }
};

// Runs the tests without a GUI application, since ClientChecks needs no window.
QTEST_GUILESS_MAIN(TestClientChecks)
#include "tst_clientchecks.moc"
