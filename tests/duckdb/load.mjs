// The database check's DuckDB: a database file, and either a script to run
// in it or a query whose rows it prints, values joined by "|" as the other
// engines' clients print them.
//   node load.mjs DB SCRIPT       runs the script (every statement, in order)
//   node load.mjs DB -c QUERY     prints the rows
import { readFileSync } from 'node:fs';
import { DuckDBInstance } from '@duckdb/node-api';

const [db, what, query] = process.argv.slice(2);
const connection = await (await DuckDBInstance.create(db)).connect();
try {
  if (what === '-c') {
    const reader = await connection.runAndReadAll(query);
    for (const row of reader.getRows())
      process.stdout.write(row.map((v) => (v === null ? '' : String(v))).join('|') + '\n');
  } else {
    await connection.run(readFileSync(what, 'utf8'));
  }
} catch (e) {
  process.stderr.write(`${e.message}\n`);
  process.exitCode = 1;
}
