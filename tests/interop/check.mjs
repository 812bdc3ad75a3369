// Reads every <name>.parquet with DuckDB and Polars and every <name>.feather
// with Polars (and its schema metadata straight from the IPC footer, which
// neither reader exposes), and compares column names, types, values, nulls,
// row count and key-value metadata with <name>.expect.json.
//
// Usage: node check.mjs DIRECTORY     exit status 0 = all match, 1 = mismatch.

import fs from 'node:fs';
import path from 'node:path';

import { DuckDBInstance } from '@duckdb/node-api';
import pl from 'nodejs-polars';

const kMaxReported = 5;  // mismatching values reported per column

const duckdbTypes = {
  double: 'DOUBLE', float: 'FLOAT', int64: 'BIGINT', bool: 'BOOLEAN',
  string: 'VARCHAR', binary: 'BLOB', 'timestamp[ns]': 'TIMESTAMP_NS',
};
const polarsTypes = {
  double: 'Float64', float: 'Float32', int64: 'Int64', bool: 'Bool',
  string: 'String', binary: 'Binary', 'timestamp[ns]': 'Datetime(ns,)',
};

let failures = 0;
function fail(where, what) {
  failures += 1;
  console.error(`FAIL ${where}: ${what}`);
}

function same(a, b) {
  return Object.is(a, b) || (a === null && b === undefined);
}

// Expected values in the form the readers give after the conversions below.
function expectedValue(type, v) {
  if (v === null) return null;
  if ((type === 'double' || type === 'float') && typeof v === 'string') return v === 'Infinity' ? Infinity : -Infinity;
  return v;
}

function compareColumn(where, column, actual) {
  let reported = 0;
  if (actual.length !== column.values.length) {
    fail(where, `${actual.length} values, expected ${column.values.length}`);
    return;
  }
  for (let i = 0; i < actual.length; i += 1) {
    const want = expectedValue(column.type, column.values[i]);
    if (!same(actual[i], want) && reported < kMaxReported) {
      reported += 1;
      fail(where, `row ${i}: ${String(actual[i])} (${typeof actual[i]}), expected ${String(want)}`);
    }
  }
}

function compareMetadata(where, actual, expected) {
  const schemas = actual.filter(([k]) => k === 'ARROW:schema');
  const rest = actual.filter(([k]) => k !== 'ARROW:schema');
  if (where.endsWith('parquet') && schemas.length !== 1) fail(where, `${schemas.length} ARROW:schema entries`);
  if (JSON.stringify(rest) !== JSON.stringify(expected)) {
    fail(where, `metadata ${JSON.stringify(rest)}, expected ${JSON.stringify(expected)}`);
  }
  for (const [key, value] of rest) {
    if (key === 'format_name' || key === 'format_version') continue;
    try {
      JSON.parse(value.replace(/\bNaN\b|-?\bInfinity\b/g, 'null'));
    } catch (e) {
      fail(where, `metadata ${key} is not JSON: ${value}`);
    }
  }
}

// --- DuckDB ------------------------------------------------------------------

function sqlText(s) {
  return `'${s.replaceAll("'", "''")}'`;
}

async function checkDuckdb(connection, file, expect) {
  const where = `${expect.name} duckdb parquet`;
  const source = `read_parquet(${sqlText(file)})`;
  const described = (await connection.runAndReadAll(`DESCRIBE SELECT * FROM ${source}`)).getRowObjects();
  const names = described.map((r) => r.column_name);
  const types = described.map((r) => r.column_type);
  const wantNames = expect.columns.map((c) => c.name);
  if (JSON.stringify(names) !== JSON.stringify(wantNames)) fail(where, `columns ${names}, expected ${wantNames}`);
  const wantTypes = expect.columns.map((c) => duckdbTypes[c.type]);
  if (JSON.stringify(types) !== JSON.stringify(wantTypes)) fail(where, `types ${types}, expected ${wantTypes}`);

  const count = (await connection.runAndReadAll(`SELECT count(*)::INTEGER AS n FROM ${source}`)).getRows()[0][0];
  if (count !== expect.rows) fail(where, `${count} rows, expected ${expect.rows}`);

  // Exact texts for what JavaScript numbers cannot hold.
  const projections = expect.columns.map((c) => {
    const q = `"${c.name.replaceAll('"', '""')}"`;
    if (c.type === 'int64') return `${q}::VARCHAR`;
    if (c.type === 'timestamp[ns]') return `epoch_ns(${q})::VARCHAR`;
    if (c.type === 'binary') return `lower(hex(${q}))`;
    return q;
  });
  if (projections.length > 0) {
    const result = await connection.runAndReadAll(`SELECT ${projections.join(', ')} FROM ${source}`);
    const columns = result.getColumns();
    expect.columns.forEach((c, i) => compareColumn(`${where} ${c.name}`, c, columns[i] ?? []));
  }

  await checkDuckdbPruning(connection, source, where, expect);

  const kv = (await connection.runAndReadAll(`SELECT key, value FROM parquet_kv_metadata(${sqlText(file)})`)).getRows();
  const text = (blob) => Buffer.from(blob.bytes).toString('utf8');
  compareMetadata(where, kv.map(([k, v]) => [text(k), text(v)]), expect.metadata);

  if (expect.rows > 0) {
    const codecs = (await connection.runAndReadAll(
      `SELECT DISTINCT compression FROM parquet_metadata(${sqlText(file)})`)).getRows().map((r) => r[0]);
    if (JSON.stringify(codecs) !== '["SNAPPY"]') fail(where, `compression ${codecs}, expected SNAPPY`);
  }
}

// DuckDB skips row groups by the column statistics (min, max) the writer
// stored; a wrong statistic makes a filter miss rows. For each ordered column,
// the rows at its minimum and at its maximum must be found through a filter.
const kInt64Max = (1n << 63n) - 1n;
async function checkDuckdbPruning(connection, source, where, expect) {
  for (const c of expect.columns) {
    let values = c.values.filter((v) => v !== null);
    let compare;
    let literal;
    if (c.type === 'double' || c.type === 'float') {
      values = values.map((v) => expectedValue(c.type, v));
      compare = (a, b) => (a < b ? -1 : a > b ? 1 : 0);
      literal = (v) => `CAST('${String(v)}' AS ${duckdbTypes[c.type]})`;
    } else if (c.type === 'int64' || c.type === 'timestamp[ns]') {
      values = values.map(BigInt);
      compare = (a, b) => (a < b ? -1 : a > b ? 1 : 0);
      literal = c.type === 'int64' ? (v) => `CAST('${v}' AS BIGINT)` : (v) => `make_timestamp_ns(CAST('${v}' AS BIGINT))`;

    } else if (c.type === 'string') {
      values = values.map((v) => Buffer.from(v, 'utf8'));
      compare = Buffer.compare;
      literal = (v) => sqlText(v.toString('utf8'));
    } else {
      continue;
    }
    // DuckDB reserves the int64 extremes of a timestamp for +/-infinity: no literal for them.
    const bounds = c.type === 'timestamp[ns]' ? values.filter((v) => v !== kInt64Max && v !== -kInt64Max - 1n) : values;
    if (bounds.length === 0) continue;
    const sorted = [...bounds].sort(compare);
    const q = `"${c.name.replaceAll('"', '""')}"`;
    for (const [op, bound] of [['<=', sorted[0]], ['>=', sorted[sorted.length - 1]]]) {
      const want = values.filter((v) => (op === '<=' ? compare(v, bound) <= 0 : compare(v, bound) >= 0)).length;
      const sql = `SELECT count(*)::INTEGER FROM ${source} WHERE ${q} ${op} ${literal(bound)}`;
      const got = (await connection.runAndReadAll(sql)).getRows()[0][0];
      if (got !== want) fail(`${where} ${c.name}`, `filter ${op} ${String(bound)} finds ${got} rows, expected ${want}`);
    }
  }
}

// --- Polars ------------------------------------------------------------------

function polarsType(series) {
  try {
    return String(series.dtype).replace(/^DataType\((.*)\)$/, '$1');
  } catch (e) {
    // The JavaScript binding cannot hand out Binary columns at all, not even their type.
    if (/DataType Binary is not supported/.test(e.message)) return 'Binary';
    throw e;
  }
}

function polarsValues(series, type) {
  if (type === 'int64') return series.cast(pl.Utf8).toArray();
  if (type === 'timestamp[ns]') return series.cast(pl.Int64).cast(pl.Utf8).toArray();
  return series.toArray();
}

function checkPolars(df, where, expect) {
  const wantNames = expect.columns.map((c) => c.name);
  if (JSON.stringify(df.columns) !== JSON.stringify(wantNames)) fail(where, `columns ${df.columns}, expected ${wantNames}`);
  if (df.height !== expect.rows) fail(where, `${df.height} rows, expected ${expect.rows}`);
  for (const c of expect.columns) {
    if (!df.columns.includes(c.name)) continue;
    const series = df.getColumn(c.name);
    const type = polarsType(series);
    if (type !== polarsTypes[c.type]) fail(`${where} ${c.name}`, `type ${type}, expected ${polarsTypes[c.type]}`);
    const nulls = c.values.filter((v) => v === null).length;
    if (series.nullCount() !== nulls) fail(`${where} ${c.name}`, `${series.nullCount()} nulls, expected ${nulls}`);
    if (c.type !== 'binary') compareColumn(`${where} ${c.name}`, c, polarsValues(series, c.type));
  }
}

// --- Arrow IPC footer ------------------------------------------------------------

// Just enough of a flatbuffer reader for Footer.schema.fields[].name and
// Footer.schema.custom_metadata.
class Table {
  constructor(buf, pos) {
    this.buf = buf;
    this.pos = pos;
    this.vtable = pos - buf.readInt32LE(pos);
  }
  offset(field) {
    const vtableSize = this.buf.readUInt16LE(this.vtable);
    const at = 4 + 2 * field;
    return at < vtableSize ? this.buf.readUInt16LE(this.vtable + at) : 0;
  }
  indirect(field) {
    const o = this.offset(field);
    if (o === 0) return null;
    const p = this.pos + o;
    return p + this.buf.readUInt32LE(p);
  }
  table(field) {
    const p = this.indirect(field);
    return p === null ? null : new Table(this.buf, p);
  }
  string(field) {
    const p = this.indirect(field);
    return p === null ? null : this.buf.toString('utf8', p + 4, p + 4 + this.buf.readUInt32LE(p));
  }
  tables(field) {
    const p = this.indirect(field);
    if (p === null) return [];
    const out = [];
    for (let i = 0, n = this.buf.readUInt32LE(p); i < n; i += 1) {
      const e = p + 4 + 4 * i;
      out.push(new Table(this.buf, e + this.buf.readUInt32LE(e)));
    }
    return out;
  }
}

function readIpcSchema(buf) {
  const magic = 'ARROW1';
  if (buf.toString('latin1', 0, 6) !== magic || buf.toString('latin1', buf.length - 6) !== magic) {
    throw new Error('no ARROW1 magic at both ends');
  }
  const footerLength = buf.readInt32LE(buf.length - 10);
  const start = buf.length - 10 - footerLength;
  const footer = buf.subarray(start, buf.length - 10);
  const root = new Table(footer, footer.readUInt32LE(0));
  const schema = root.table(1);  // Footer.schema
  return {
    fields: schema.tables(1).map((f) => f.string(0)),  // Schema.fields[].name
    metadata: schema.tables(2).map((kv) => [kv.string(0), kv.string(1)]),  // Schema.custom_metadata
  };
}

// --- main ----------------------------------------------------------------------

const dir = process.argv[2];
if (!dir) {
  console.error('usage: node check.mjs DIRECTORY');
  process.exit(2);
}
const expectations = fs.readdirSync(dir).filter((f) => f.endsWith('.expect.json')).sort();
if (expectations.length === 0) {
  console.error(`no expectation files in ${dir}`);
  process.exit(1);
}

const instance = await DuckDBInstance.create(':memory:');
const connection = await instance.connect();
for (const name of expectations) {
  const expect = JSON.parse(fs.readFileSync(path.join(dir, name), 'utf8'));
  const parquet = path.join(dir, `${expect.name}.parquet`);
  const feather = path.join(dir, `${expect.name}.feather`);
  const before = failures;
  try {
    await checkDuckdb(connection, parquet, expect);
  } catch (e) {
    fail(`${expect.name} duckdb parquet`, e.message);
  }
  try {
    checkPolars(pl.readParquet(fs.readFileSync(parquet)), `${expect.name} polars parquet`, expect);
  } catch (e) {
    fail(`${expect.name} polars parquet`, e.message);
  }
  try {
    // Polars reads an IPC file from a path only when it ends in ".ipc"; a buffer always works.
    const bytes = fs.readFileSync(feather);
    checkPolars(pl.readIPC(bytes), `${expect.name} polars feather`, expect);
    const schema = readIpcSchema(bytes);
    const wantNames = expect.columns.map((c) => c.name);
    if (JSON.stringify(schema.fields) !== JSON.stringify(wantNames)) {
      fail(`${expect.name} feather schema`, `fields ${schema.fields}, expected ${wantNames}`);
    }
    compareMetadata(`${expect.name} feather`, schema.metadata, expect.metadata);
  } catch (e) {
    fail(`${expect.name} polars feather`, e.message);
  }
  console.log(`${failures === before ? 'ok  ' : 'FAIL'} ${expect.name}: ${expect.rows} rows, ${expect.columns.length} columns`);
}
connection.closeSync?.();
process.exit(failures === 0 ? 0 : 1);
