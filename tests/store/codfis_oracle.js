// Codici fiscali computed by codice-fiscale-js, an implementation of the
// published rules independent of ours, for the tax-code test to compare with.
// Usage: node codfis_oracle.js <folder holding node_modules> <people file>
// Each input line: surname, name, day, month, year, sex (M/F), cadastral code,
// separated by tabs; each output line: the code of that person.
'use strict'
const fs = require('fs')
const path = require('path')

const [, , prefix, input] = process.argv
const { CodiceFiscale } = require(path.join(prefix, 'node_modules', 'codice-fiscale-js'))

const out = []
for (const line of fs.readFileSync(input, 'utf8').split('\n')) {
  if (line === '') continue
  const [surname, name, day, month, year, sex, municipality] = line.split('\t')
  // The library's own birthplace list is not used: the cadastral code comes
  // from our municipality table, as the calculator receives it.
  const first15 = CodiceFiscale.surnameCode(surname) + CodiceFiscale.nameCode(name) +
    CodiceFiscale.dateCode(Number(day), Number(month), Number(year), sex) + municipality
  out.push(first15 + CodiceFiscale.getCheckCode(first15))
}
process.stdout.write(out.join('\n') + '\n')
