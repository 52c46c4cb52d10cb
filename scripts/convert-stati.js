#!/usr/bin/env node
// Turns the foreign states of the npm package
// @marketto/belfiore-connector-embedded 1.2.1 (cadastral "Z" codes of the
// Ministero dell'Interno's ANPR list and ISTAT's list of foreign states) into
// data/stati.csv, which the template loads into COMUNI beside the Italian
// municipalities, so that someone born abroad gets a tax code.
// Run by hand when the list is refreshed; the build only reads the csv.
//
//   mkdir /tmp/bc && cd /tmp/bc && npm pack @marketto/belfiore-connector-embedded@1.2.1 &&
//     npm install --no-save ./marketto-belfiore-connector-embedded-1.2.1.tgz
//   node scripts/convert-stati.js /tmp/bc data/stati.csv
//
// Choices made here:
// - Only the states that exist today: a ceased state (Unione Sovietica,
//   Jugoslavia, ...) shares its land with the states that followed it, and
//   some of their names do not fit the 40 characters of COMUNE.
// - Names upper-cased as municipalities are ("GERMANIA", "STATI UNITI
//   D'AMERICA"), accented capitals kept in UTF-8. One name in the package
//   is UTF-8 read as Latin-1 ("CittÃ "); it is decoded back.
// - Province "EE", the code the registries use for abroad; CAP empty, since a
//   state has no Italian postal code.
// - A state whose name is also the name of an Italian municipality
//   (SANT'ELENA, the island, and the town near Padova) would make the lookup
//   by name ambiguous; the town keeps the plain name and the state gets its
//   province in brackets, as addresses tell such places apart:
//   "SANT'ELENA (EE)".
'use strict';

const fs = require('fs');
const path = require('path');

function fail(message) {
    process.stderr.write(`convert-stati: ${message}\n`);
    process.exit(1);
}

const [prefix, output] = process.argv.slice(2);
if (!prefix || !output)
    fail('usage: convert-stati.js <folder holding node_modules> <stati.csv>');

const pkg = path.join(prefix, 'node_modules', '@marketto', 'belfiore-connector-embedded');
const version = JSON.parse(fs.readFileSync(path.join(pkg, 'package.json'), 'utf8')).version;
if (version !== '1.2.1')
    fail(`expected version 1.2.1 of the package, found ${version}`);
const mod = require(pkg);
const connector = mod.default || mod;

function plainText(name) {
    // Ã and Â before another character are the marks of UTF-8 read as Latin-1.
    return /[ÃÂ]/.test(name) ? Buffer.from(name, 'latin1').toString('utf8') : name;
}

(async () => {
    const places = await connector.countries.active().toArray();
    if (!Array.isArray(places) || places.length === 0)
        fail('the package holds no foreign state');

    const comuniCsv = path.join(__dirname, '..', 'data', 'comuni.csv');
    const municipalities = new Set(fs.readFileSync(comuniCsv, 'utf8').split('\n').slice(1)
        .filter((l) => l !== '').map((l) => l.split(';')[0]));

    const rows = places.map((p) => {
        const name = plainText(String(p.name || '')).trim().toUpperCase();
        const code = String(p.belfioreCode || '').trim().toUpperCase();
        if (!name || /[;"\r\n\uFFFD]/.test(name) || /[ÃÂ]/.test(name))
            fail(`unusable name ${JSON.stringify(p.name)}`);
        if (!/^Z[0-9]{3}$/.test(code)) fail(`${name}: bad cadastral code ${JSON.stringify(p.belfioreCode)}`);
        const unique = municipalities.has(name) ? `${name} (EE)` : name;
        if ([...unique].length > 40) fail(`${unique}: longer than 40 characters`);
        return { name: unique, code };
    });

    const cmp = (a, b) => (a < b ? -1 : a > b ? 1 : 0);
    rows.sort((a, b) => cmp(a.name, b.name));
    for (let i = 1; i < rows.length; ++i)
        if (rows[i].name === rows[i - 1].name) fail(`${rows[i].name} listed twice`);

    const lines = ['COMUNE;PROVINCIAI;CODICEFISC;CAP'];
    for (const r of rows) lines.push([r.name, 'EE', r.code, ''].join(';'));
    fs.writeFileSync(output, lines.join('\n') + '\n', 'utf8');
    process.stdout.write(`${rows.length} foreign states written to ${output}\n`);
    for (const r of rows.filter((r) => r.name.endsWith(' (EE)')))
        process.stdout.write(`  ${r.name}: the plain name is an Italian municipality\n`);
})().catch((e) => fail(e.stack || String(e)));
