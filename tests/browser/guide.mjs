// The author's guide (docs/authoring.md) read as the browser tests follow it:
// the numbered parts of a section ("### Step 2. ...", "### Recipe 1. ..."),
// their tables and code blocks, and the names they set in bold. A test takes
// what it types, pastes and clicks from here, so a name changed in the guide
// alone fails it.
import assert from "node:assert/strict";
import fs from "node:fs";

// The parts of the section "## <title>..." cut at its "### <word> N." headings.
// Returns a function from N to the part: its text, its tables (rows as
// objects keyed by the header, cell values without their backticks) and its
// code blocks keyed by the word after the language ("```sql 表示用のSQL文等").
export function readGuideParts(file, title, word) {
  const guide = fs.readFileSync(file, "utf8");
  const section = guide.split(/^## /m).find((part) => part.startsWith(title));
  assert.ok(section, `the guide has a section '${title}'`);
  const parts = new Map();
  const heading = new RegExp(`^${word} (\\d+)\\.`);
  for (const part of section.split(/^### /m).slice(1)) {
    const number = Number(heading.exec(part)?.[1]);
    assert.ok(number, `a heading reads "${word} N. ...": ${part.split("\n")[0]}`);
    parts.set(number, { text: part, tables: tablesOf(part), blocks: blocksOf(part) });
  }
  return (number) => {
    assert.ok(parts.has(number), `the guide has ${word} ${number}`);
    return parts.get(number);
  };
}

// The section "## <title>..." whole: its text, tables and code blocks, as a
// part of readGuideParts holds them.
export function readGuideSection(file, title) {
  const section = fs.readFileSync(file, "utf8").split(/^## /m).find((part) => part.startsWith(title));
  assert.ok(section, `the guide has a section '${title}'`);
  return { text: section, tables: tablesOf(section), blocks: blocksOf(section) };
}

function tablesOf(text) {
  const tables = [];
  let lines = [];
  for (const line of [...text.split("\n"), ""]) {
    if (line.startsWith("|")) {
      lines.push(line);
      continue;
    }
    if (lines.length >= 2) {
      const [header, , ...rows] = lines.map((row) => row.slice(1, -1).split("|").map(cellValue));
      tables.push(rows.map((row) => Object.fromEntries(header.map((name, i) => [name, row[i] ?? ""]))));
    }
    lines = [];
  }
  return tables;
}

function cellValue(cell) {
  return cell.trim().replace(/^`(.*)`$/, "$1");
}

function blocksOf(text) {
  const blocks = {};
  for (const [, name, body] of text.matchAll(/^```\w+ (\S+)\n([\s\S]*?)^```$/gm)) blocks[name] = body;
  return blocks;
}

// The part names what the test clicks, in bold, so the two cannot part.
export function named(part, ...labels) {
  for (const label of labels) assert.ok(part.text.includes(`**${label}**`), `the guide names **${label}**`);
  return labels;
}

// The first address of the page engine that the part writes in backticks
// and that begins with `prefix` ("/?SQL=備品").
export function addressIn(part, prefix) {
  const address = part.text.match(/`(\/\?SQL=[^`]*)`/g)?.map((quoted) => quoted.slice(1, -1)).find((a) => a.startsWith(prefix));
  assert.ok(address, `the guide writes an address beginning ${prefix}`);
  return address;
}

// `text` as the part writes it in backticks, so that what a test uses and
// what the guide says cannot part.
export function quoted(part, text) {
  assert.ok(part.text.includes(`\`${text}\``), `the guide writes \`${text}\``);
  return text;
}

// An address as a browser sends it: the query's names and values percent-encoded.
export function encodedAddress(address) {
  const [path, query = ""] = address.split("?");
  return `${path}?${new URLSearchParams(query.replaceAll("&amp;", "&")).toString()}`;
}
