// Peer of bench_export: the same sample-form rows written to a Parquet file
// with Snappy compression the way an analyst would with DuckDB from node:
// load the rows into a table once, then COPY it to Parquet (timed).
//
// Usage: node export_duckdb.mjs INPUT OUTPUT_DIR [REPETITIONS]
//   INPUT: the rows bench_export --write-input wrote: CSV with the header
//   STARTDATE,OBSVALUE,STATIONID,POINTID,ITEMID (an empty OBSVALUE is missing),
//   or a Parquet file of such rows.
// Prints: rows=<n> rows_per_second=<best of the repetitions> file_bytes=<n> threads=<duckdb threads>
// TESSERA_PEER_THREADS=<n> caps DuckDB's threads (default: DuckDB's own choice).
// Run it with node from tests/interop (its node_modules hold @duckdb/node-api).

import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const [input, outDir, repetitionsText = '3'] = process.argv.slice(2);
if (!input || !outDir) {
  console.error('usage: node export_duckdb.mjs INPUT OUTPUT_DIR [REPETITIONS]');
  process.exit(2);
}

// The package lives in tests/interop/node_modules, not next to this file.
const require = createRequire(path.resolve(path.dirname(new URL(import.meta.url).pathname),
  '../../tests/interop/package.json'));
const { DuckDBInstance } = await import(require.resolve('@duckdb/node-api'));

function sqlText(s) {
  return `'${s.replaceAll("'", "''")}'`;
}

// The identifiers are digit texts: typed explicitly, or the CSV reader would make them integers.
const kCsvColumns = `{'STARTDATE': 'TIMESTAMP_NS', 'OBSVALUE': 'FLOAT', 'STATIONID': 'VARCHAR', 'POINTID': 'VARCHAR', 'ITEMID': 'VARCHAR'}`;

function source(file) {
  if (file.endsWith('.parquet')) return `read_parquet(${sqlText(file)})`;
  return `read_csv(${sqlText(file)}, header = true, columns = ${kCsvColumns})`;
}

const instance = await DuckDBInstance.create(':memory:');
const connection = await instance.connect();
if (process.env.TESSERA_PEER_THREADS) await connection.run(`SET threads = ${Number(process.env.TESSERA_PEER_THREADS)}`);
const threads = (await connection.runAndReadAll(`SELECT current_setting('threads')`)).getRows()[0][0];

// Columns in the order of tessera's file: the data columns, then the time index.
await connection.run(
  `CREATE TABLE samples AS SELECT OBSVALUE, STATIONID, POINTID, ITEMID, STARTDATE FROM ${source(input)}`);
const rows = Number((await connection.runAndReadAll('SELECT count(*) FROM samples')).getRows()[0][0]);

fs.mkdirSync(outDir, { recursive: true });
const output = path.join(outDir, 'export_duckdb.parquet');
let best = 0;
let fileBytes = 0;
for (let i = 0; i < Number(repetitionsText); i += 1) {
  fs.rmSync(output, { force: true });
  const start = process.hrtime.bigint();
  await connection.run(`COPY samples TO ${sqlText(output)} (FORMAT parquet, COMPRESSION snappy)`);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  best = Math.max(best, rows / seconds);
  fileBytes = fs.statSync(output).size;
}
fs.rmSync(output, { force: true });
console.log(`rows=${rows} rows_per_second=${Math.round(best)} file_bytes=${fileBytes} threads=${threads}`);
