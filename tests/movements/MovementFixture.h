/*
 * Seeds a year archive for the movement tests on top of RegistryFixture. The constructor empties
 * tipo_mov and writes back three kinds, then adds clients, two technicians and a meter model
 * through addRow and addClient, and ends by refreshing every open data-module cursor so that they
 * see these direct writes. addMovement writes one MOV row from defaults that a caller can
 * override. stored and exists read back through a cursor of their own, so they see the archive and
 * not the data module's current record. The tests call refreshAll again after their own addRow
 * calls.
 */
#pragma once

#include "RegistryFixture.h"

#include "store/Cursor.h"
#include "store/Tdm.h"

#include <QDate>
#include <QTime>

// A year archive for the movement register: the built-in kinds under ids
// other than the template's (the register must find them by name), two
// clients, a qualified technician and one whose collaboration ended, a
// meter model, and movements written straight into the archive.
class MovementFixture : public RegistryFixture
{
public:
    static constexpr int kIntervento = 5, kRiparazione = 9, kVendita = 2;
    // kNoVat is the client added with a null VAT number; kAlfa is also the client that addMovement
    // gives every movement by default.
    static constexpr int kAlfa = 12, kBeta = 14, kNoVat = 15;
    static constexpr int kRossi = 3, kBianchi = 4;
    static constexpr int kModel = 6;

    MovementFixture()
    {
        // Emptying tipo_mov before writing leaves exactly the three rows below, so a lookup of a
        // kind by its description can only find these ids.
        store::Cursor kinds;
        kinds.setFolder(folder());
        kinds.setTableName(QStringLiteral("tipo_mov"));
        kinds.open();
        kinds.deleteAllRows();
        addRow(QStringLiteral("tipo_mov"), {{"Id", kIntervento}, {"Descrizione", "INTERVENTO"}});
        addRow(QStringLiteral("tipo_mov"), {{"Id", kRiparazione}, {"Descrizione", "RIPARAZIONE"}});
        addRow(QStringLiteral("tipo_mov"), {{"Id", kVendita}, {"Descrizione", "VENDITA"}});
        addClient(kAlfa, QStringLiteral("ALFA SRL"), piva(1234567890), QStringLiteral("ROMA"), QStringLiteral("RM"),
                  QStringLiteral("00100"));
        addClient(kBeta, QStringLiteral("BETA SNC"), piva(2345678901), QStringLiteral("MILANO"), QStringLiteral("MI"),
                  QStringLiteral("20100"));
        // Only a name and a null VAT number are given here, unlike the two clients above, which
        // have VAT, town, province and postcode.
        addClient(kNoVat, QStringLiteral("GAMMA SAS"), QString());
        addRow(QStringLiteral("tecnici"), {{"Id_tecnico", kRossi},
                                          {"Cognome", "ROSSI"},
                                          {"Nome", "MARIO"},
                                          {"Cogn_nome", "ROSSI MARIO"},
                                          {"Cogn_no_sigillo", "ROSSI MARIO 12"},
                                          {"Id_nu_sigillo", "12"},
                                          {"Vf_sn", true}});
        // Unlike Rossi, this technician has a Data_fine, Vf_sn false and no Id_nu_sigillo.
        addRow(QStringLiteral("tecnici"), {{"Id_tecnico", kBianchi},
                                          {"Cognome", "BIANCHI"},
                                          {"Nome", "LUCA"},
                                          {"Cogn_nome", "BIANCHI LUCA"},
                                          {"Cogn_no_sigillo", "BIANCHI LUCA "},
                                          {"Data_fine", QDate(2006, 3, 20)},
                                          {"Vf_sn", false}});
        addRow(QStringLiteral("ms"), {{"Id_ms", kModel},
                                     {"Marchio_ms", "OLIVETTI"},
                                     {"Denominazione_ms", "NETTUNA 200"},
                                     {"Logotipo_ms", "AB"}});
        // Without this, data-module cursors opened before these writes would still show their old
        // contents.
        refreshAll();
    }

    // Re-reads each data-module cursor that is open and skips the closed ones; call it after
    // writing rows straight into the archive.
    void refreshAll()
    {
        for (store::Cursor *c : dm().cursors())
            if (c->isOpen())
                c->refresh();
    }

    // A movement with the given fields; returns its Id.
    int addMovement(int id, int kind, const QDate &data, const QVariantMap &more = {})
    {
        // Defaults: client kAlfa, no appointment, not done, and Ora at 9:(id mod 60), so id 37
        // gets 09:37 and id 61 gets 09:01.
        QVariantMap values{{"Id", id}, {"Id_tipomov", kind}, {"Data", data}, {"Ora", QTime(9, id % 60)},
                           {"ID_ESERCIZIO", kAlfa}, {"Appuntamento", false}, {"Evasa_sn", false}};
        // QVariantMap::insert overwrites an existing key, so `more` replaces defaults; a null
        // QVariant for ID_ESERCIZIO, for example, leaves the movement without a client.
        for (auto it = more.begin(); it != more.end(); ++it)
            values.insert(it.key(), it.value());
        addRow(QStringLiteral("MOV"), values);
        return id;
    }

    QVariant stored(const QString &table, const QString &keyField, const QVariant &key, const QString &field)
    {
        store::Cursor c;
        c.setFolder(folder());
        c.setTableName(table);
        c.open();
        if (!c.locate(keyField, key))
            return QVariant();
        return c.fieldByName(field)->value();
    }
    // Same lookup as stored, without reading a field: true when a row with that key exists.
    bool exists(const QString &table, const QString &keyField, const QVariant &key)
    {
        store::Cursor c;
        c.setFolder(folder());
        c.setTableName(table);
        c.open();
        return c.locate(keyField, key);
    }
};
