// Turns city-timezones' cityMap.json into the gazetteer the programs ship:
// one place a line, tab-separated, largest first:
//   name, country code, region code, region name, latitude, longitude,
//   population, IANA time zone
// Usage: node gazetteer.js SOURCE.json OUT.tsv
'use strict';
const fs = require('fs');

const [source, out] = process.argv.slice(2);
if (!source || !out) {
  console.error('usage: node gazetteer.js SOURCE.json OUT.tsv');
  process.exit(2);
}
const cities = JSON.parse(fs.readFileSync(source, 'utf8'));
const clean = (s) => String(s ?? '').replace(/[\t\r\n]/g, ' ').trim();
const rows = [];
for (const c of cities) {
  const lat = Number(c.lat), lon = Number(c.lng), pop = Math.round(Number(c.pop) || 0);
  const name = clean(c.city), zone = clean(c.timezone), country = clean(c.iso2).toUpperCase();
  // A place without a name, a position or a time zone cannot be shown.
  if (!name || !zone || !/^[A-Z]{2}$/.test(country) || !isFinite(lat) || !isFinite(lon) ||
      Math.abs(lat) > 90 || Math.abs(lon) > 180) continue;
  const region = /^[A-Z0-9]{1,3}$/.test(clean(c.state_ansi)) ? clean(c.state_ansi) : '';
  rows.push({ pop, line: [name, country, region, clean(c.province), lat.toFixed(4), lon.toFixed(4), pop, zone].join('\t') });
}
rows.sort((a, b) => b.pop - a.pop || (a.line < b.line ? -1 : a.line > b.line ? 1 : 0));
const header = '# Orbiscape gazetteer from city-timezones 1.3.4 (MIT): name, country, region, region name, ' +
  'latitude, longitude, population, time zone\n';
fs.writeFileSync(out, header + rows.map((r) => r.line).join('\n') + '\n');
