// The recipes of the author's guide (docs/authoring.md), each built in
// Debian's Chromium with the sample's editors from the guide's own tables and
// code blocks, then used as the recipe describes and checked against what it
// says happens: a picture per record (upload, rename, show, replace, delete),
// a CSV file import (empty cells, a placeholder, TAB rows, the list's own CSV
// back in), a JSON link (read raw, and by a page's script), and a member list
// built in three steps: a record edited in the form it is loaded into,
// deleted by the button of its row, and shown to a group that may only read.
//
// Environment (set by run.sh): TAVIMO_BINARY, TAVIMO_INIT_DB, TAVIMO_DEMO,
// TAVIMO_GUIDE, TAVIMO_SHOTS.
import { after, before } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { SampleSession, registerAdministrator, submit } from "./demo_site.mjs";
import { addressIn, encodedAddress, named, quoted, readGuideParts, readGuideSection } from "./guide.mjs";
import { makePng } from "./png.mjs";
import { SampleEditors, definitionEditor, templateEditor } from "./sample_editors.mjs";

const admin = { username: "kanri", password: "Kanri-2024!" };
const shots = process.env.TAVIMO_SHOTS;

const recipe = readGuideParts(process.env.TAVIMO_GUIDE, "Recipes", "Recipe");
const session = new SampleSession(path.join(shots, "recipes-failure.png"));
const step = (name, body) => session.step(name, body);
let site;
let page;
let editors;

before(async () => {
  await session.open(admin);
  ({ site, page } = session);
  editors = new SampleEditors(page, site);
});

after(() => session.close());

// A recipe's definition (its first table and its script blocks) and, when it
// has one, its template (the second table and the block 内容).
async function buildRecipe(part) {
  const scripts = Object.fromEntries(Object.entries(part.blocks).filter(([name]) => name.endsWith("SQL文等")));
  assert.ok(Object.keys(scripts).length > 0, "the recipe has scripts");
  await editors.create(definitionEditor, part.tables[0], scripts);
  if (part.blocks.内容) await editors.create(templateEditor, part.tables[1], { 内容: part.blocks.内容 });
}

async function openAddress(address) {
  await page.goto(site.url + encodedAddress(address));
}

// The list as the table shows it, each row keyed by the column names.
async function shownList(on = page) {
  return on.$$eval("#list table", ([table]) => {
    if (!table) return [];
    const names = [...table.tHead.rows[0].cells].map((cell) => cell.textContent);
    return [...table.tBodies[0].rows].map((row) => Object.fromEntries(names.map((name, i) => [name, row.cells[i].textContent])));
  });
}

step("the sample is registered and the administrator signs in", async () => {
  await registerAdministrator(site, page, admin);
});

// Recipe 1 --------------------------------------------------------------------

let pictures;

step("recipe 1: the definition and the template are built from the guide", async () => {
  const guide = recipe(1);
  await buildRecipe(guide);
  const folder = /name="パス" value="([^"]*)"/.exec(guide.blocks.内容)?.[1];
  assert.ok(folder, "the form names its folder in the field パス");
  assert.ok(guide.text.includes(`\`images/${folder}\``), `the recipe tells to make images/${folder}`);
  fs.mkdirSync(site.file("images", folder));
  const [{ 番号, 名前, 画像 }] = guide.tables[2];
  const stored = `images/${folder}/${番号}${path.extname(画像).toLowerCase()}`;
  assert.ok(guide.text.includes(`\`${stored}\``), `the recipe names the stored file ${stored}`);
  pictures = { guide, 番号, 名前, 画像, stored };
});

async function sendPicture(fields, picture) {
  await openAddress(addressIn(pictures.guide, "/?SQL="));
  for (const [label, value] of Object.entries(fields)) await page.getByLabel(label).fill(value);
  await page.getByLabel("画像").setInputFiles({ name: pictures.画像, mimeType: "image/png", buffer: picture });
  const [register] = named(pictures.guide, "登録する");
  await submit(page, `#upload button:text-is("${register}")`);
}

step("recipe 1: the picture is stored under the item's number and shown from there", async () => {
  const { 番号, 名前, stored } = pictures;
  const picture = makePng(40, 30);
  await sendPicture({ 番号, 名前 }, picture);
  assert.deepEqual(fs.readFileSync(site.file(stored)), picture);
  assert.deepEqual((await shownList()).map((row) => [row.番号, row.名前]), [[番号, 名前]]);
  const img = page.locator("#list img");
  await page.waitForFunction(() => document.querySelector("#list img")?.complete);
  assert.match(await img.getAttribute("src"), new RegExp(`^/${stored}\\?`));
  assert.equal(await img.evaluate((element) => element.naturalWidth), 40, "the browser loaded the picture");
  await page.screenshot({ path: path.join(shots, "recipe-picture.png"), fullPage: true });
});

step("recipe 1: the same number with another picture and no name replaces the picture", async () => {
  const { 番号, 名前, stored } = pictures;
  const picture = makePng(24, 12);
  await sendPicture({ 番号, 名前: "" }, picture);
  assert.deepEqual(fs.readFileSync(site.file(stored)), picture);
  assert.deepEqual((await shownList()).map((row) => [row.番号, row.名前]), [[番号, 名前]], "the name is kept");
});

step("recipe 1: the button beside the picture deletes it and keeps the item", async () => {
  const { guide, 番号, 名前, stored } = pictures;
  const [remove] = named(guide, "画像を消す");
  const row = page.locator("#list tbody tr", { hasText: 番号 });
  await Promise.all([page.waitForNavigation(), row.locator(`button:text-is("${remove}")`).click()]);
  assert.equal(fs.existsSync(site.file(stored)), false, `${stored} is deleted`);
  assert.deepEqual((await shownList()).map((row) => [row.番号, row.名前, row.画像]), [[番号, 名前, ""]]);
  assert.equal(await page.locator("#list img").count(), 0);
});

// Recipe 2 --------------------------------------------------------------------

step("recipe 2: a CSV file loses its empty cells; a placeholder keeps the columns", async () => {
  const guide = recipe(2);
  await buildRecipe(guide);
  const [importButton] = named(guide, "取り込む");
  const files = Object.keys(guide.blocks).filter((name) => name.endsWith(".csv"));
  assert.equal(files.length, 1, "the recipe shows one CSV file");
  await openAddress(addressIn(guide, "/?SQL="));
  await page.setInputFiles('input[name="CSVファイル"]', { name: files[0], mimeType: "text/csv", buffer: Buffer.from(guide.blocks[files[0]]) });
  await submit(page, `form.box button:text-is("${importButton}")`);
  assert.deepEqual(await shownList(), guide.tables[2]);
});

step("recipe 2: rows pasted from a spreadsheet keep their empty cells", async () => {
  const guide = recipe(2);
  const [importButton] = named(guide, "取り込む");
  const pasted = guide.tables[3].map((row) => Object.values(row).join("\t")).join("\n");
  await page.fill('textarea[name="TAB列"]', pasted);
  await submit(page, `form.box button:text-is("${importButton}")`);
  assert.deepEqual(await shownList(), guide.tables[4]);
});

step("recipe 2: the list's own CSV download imports back cell for cell", async () => {
  const guide = recipe(2);
  const [importButton, exportLink] = named(guide, "取り込む", "CSV で取り出す");
  const [download] = await Promise.all([page.waitForEvent("download"), page.click(`a:text-is("${exportLink}")`)]);
  const csv = fs.readFileSync(await download.path());
  assert.ok(csv.toString("utf8").includes('"-"'), "empty cells go out as -");
  await page.setInputFiles('input[name="CSVファイル"]', { name: "連絡先.csv", mimeType: "text/csv", buffer: csv });
  await submit(page, `form.box button:text-is("${importButton}")`);
  assert.deepEqual(await shownList(), guide.tables[4]);
});

// Recipe 3 --------------------------------------------------------------------

step("recipe 3: the JSON link answers the list as JSON text", async () => {
  const guide = recipe(3);
  await buildRecipe(guide);
  const answer = await page.request.get(site.url + encodedAddress(addressIn(guide, "/?SQL=")));
  assert.equal(answer.status(), 200);
  assert.match(answer.headers()["content-type"], /^text\/html/, "JSON goes out as text/html");
  // The bytes as a JSON reader gets them: a byte-order mark would fail here.
  const text = (await answer.body()).toString("utf8");
  assert.deepEqual(JSON.parse(text), JSON.parse(guide.blocks.連絡先));
});

step("recipe 3: a script of a page reads the link with fetch", async () => {
  const guide = recipe(3);
  await page.goto(`${site.url}/`);
  const people = await page.evaluate(`(async () => {\n${guide.blocks.fetch}\nreturn people;\n})()`);
  assert.deepEqual(people, JSON.parse(guide.blocks.people));
});

// Recipe 4 --------------------------------------------------------------------

// The list in the columns of a table of the guide (the column 操作 holds
// controls, not values).
async function shownColumns(table, on = page) {
  const columns = Object.keys(table[0]);
  return (await shownList(on)).map((row) => Object.fromEntries(columns.map((name) => [name, row[name]])));
}

async function entryValues(names) {
  const values = {};
  for (const name of names) values[name] = await page.inputValue(`#entry [name="${name}"]`);
  return values;
}

step("recipe 4: the form adds members, markup in a name staying text", async () => {
  const guide = recipe(4);
  await buildRecipe(guide);
  const [save] = named(guide, "保存する");
  const [typed, listed] = guide.tables.slice(2);
  for (const member of typed) {
    await openAddress(addressIn(guide, "/?SQL=部員&HTML=部員"));
    for (const [field, value] of Object.entries(member)) await page.fill(`#entry [name="${field}"]`, value);
    await submit(page, `#entry button:text-is("${save}")`);
  }
  assert.deepEqual(await shownColumns(listed), listed);
  assert.equal(await page.locator("main b").count(), 0, "no name became markup");
});

step("recipe 4: 編集 loads the member into the form as typed, and 保存する stores the change", async () => {
  const guide = recipe(4);
  const [edit, save] = named(guide, "編集", "保存する");
  const [typed, listed, changed] = guide.tables.slice(2);
  const member = typed[1];
  const { 番号 } = listed.find((row) => row.名前 === member.名前);
  const row = page.locator("#list tbody tr", { hasText: member.名前 });
  await Promise.all([page.waitForNavigation(), row.locator(`a:text-is("${edit}")`).click()]);
  assert.equal(page.url(), site.url + encodedAddress(quoted(guide, `/?SQL=部員&HTML=部員&編集=${番号}`)));
  assert.deepEqual(await entryValues(["番号", "名前", "電話"]), { 番号, ...member });

  const { 電話 } = changed.find((row) => row.番号 === 番号);
  quoted(guide, 電話);
  await page.fill('#entry [name="電話"]', 電話);
  await submit(page, `#entry button:text-is("${save}")`);
  assert.deepEqual(await shownColumns(changed), changed);
  assert.deepEqual(await entryValues(["番号", "名前", "電話"]), { 番号: "", 名前: "", 電話: "" }, "the form is empty again");
});

// Recipe 5 --------------------------------------------------------------------

// The template's text with its call of drawTable, from "drawTable(" to its
// "});", replaced by `call`.
function withDrawTableCall(template, call) {
  const start = template.indexOf("drawTable(");
  assert.ok(start >= 0 && template.indexOf("drawTable(", start + 1) < 0, "the template calls drawTable once");
  const end = template.indexOf("\n});", start) + "\n});".length;
  assert.ok(end > start, "the call ends with });");
  return template.slice(0, start) + call.trimEnd() + template.slice(end);
}

step("recipe 5: the definition and the template of recipe 4 are changed in the editors", async () => {
  const guide = recipe(5);
  named(guide, definitionEditor.menu, templateEditor.menu);
  await editors.edit(definitionEditor, "部員", { 入力一件分のSQL文等: guide.blocks.入力一件分のSQL文等 });
  await editors.edit(templateEditor, "部員", {
    内容: (shown) => {
      assert.equal(shown, recipe(4).blocks.内容, "the editor shows the template as recipe 4 saved it");
      return withDrawTableCall(shown, guide.blocks.drawTable);
    },
  });
});

step("recipe 5: a member saved from the form is kept: the form sends no 削除", async () => {
  const guide = recipe(5);
  const [edit, save] = named(guide, "編集", "保存する");
  const listed = recipe(4).tables[4];
  await openAddress(addressIn(guide, "/?SQL=部員&HTML=部員"));
  const row = page.locator("#list tbody tr", { hasText: listed[1].名前 });
  await Promise.all([page.waitForNavigation(), row.locator(`a:text-is("${edit}")`).click()]);
  await submit(page, `#entry button:text-is("${save}")`);
  assert.deepEqual(await shownColumns(listed), listed);
});

step("recipe 5: 削除 asks, deletes the member and shows the list without it", async () => {
  const guide = recipe(5);
  const [remove] = named(guide, "削除");
  const [first] = recipe(4).tables[2];
  assert.ok(guide.text.includes(`row of ${first.名前}`), `the recipe deletes ${first.名前}`);
  const asked = new Promise((resolve) =>
    page.once("dialog", async (dialog) => {
      resolve(dialog.message());
      await dialog.accept();
    }),
  );
  const row = page.locator("#list tbody tr", { hasText: first.名前 });
  await Promise.all([page.waitForNavigation(), row.locator(`button:text-is("${remove}")`).click()]);
  quoted(guide, await asked);
  const [listed] = guide.tables;
  assert.deepEqual(await shownColumns(listed), listed);
});

// Recipe 6 --------------------------------------------------------------------

let reader;

step("recipe 6: 部員 is kept for the writers, and the readers get a definition, a user and a menu", async () => {
  const guide = recipe(6);
  const [userScreen, register, menuScreen, add] = named(guide, "利用者", "登録する", "メニュー", "追加する");
  const [rights, definition, template, users, menuRows] = guide.tables;
  named(guide, definitionEditor.menu, definitionEditor.save);
  await editors.edit(definitionEditor, "部員", Object.fromEntries(rights.map(({ field, value }) => [field, value])));
  await editors.create(definitionEditor, definition, { 表示用のSQL文等: guide.blocks.表示用のSQL文等 });
  await editors.create(templateEditor, template, { 内容: guide.blocks.内容 });
  for (const [screen, button, rows] of [
    [userScreen, register, users],
    [menuScreen, add, menuRows],
  ]) {
    for (const row of rows) {
      await editors.openMenuItem(screen);
      for (const [field, value] of Object.entries(row)) await page.fill(`form.box [name="${field}"]`, value);
      await submit(page, `form.box button:text-is("${button}")`);
    }
  }
  const [{ 名前, パスワード }] = users;
  const context = await session.browser.newContext({ httpCredentials: { username: 名前, password: パスワード }, locale: "ja-JP" });
  reader = await context.newPage();
});

step("recipe 6: the reader's menu leads to the list", async () => {
  const guide = recipe(6);
  const [item] = named(guide, "部員一覧");
  const listed = guide.tables[5];
  await reader.goto(`${site.url}/`);
  await submit(reader, `#menu a:text-is("${item}")`);
  assert.equal(reader.url(), site.url + encodedAddress(quoted(guide, "/?SQL=部員一覧&HTML=部員一覧")));
  assert.deepEqual(await shownColumns(listed, reader), listed);
});

async function assertRefused(on, name) {
  assert.equal(await on.title(), "SQL不明");
  assert.equal(await on.textContent("#name"), name);
}

step("recipe 6: the writers' page and what its form sends give the reader the SQL不明 page", async () => {
  const guide = recipe(6);
  const listed = guide.tables[5];
  await reader.goto(site.url + encodedAddress(quoted(guide, "/?SQL=部員&HTML=部員")));
  await assertRefused(reader, "部員");

  await reader.goto(site.url + encodedAddress(quoted(guide, "/?SQL=部員一覧&HTML=部員")));
  assert.deepEqual(await shownColumns(listed, reader), listed, "the writers' template shows the readers' list");
  await reader.fill('#entry [name="名前"]', "閲覧者の追加");
  await submit(reader, "#entry button");
  await assertRefused(reader, "部員");

  await reader.goto(site.url + encodedAddress("/?SQL=部員一覧&HTML=部員一覧"));
  assert.deepEqual(await shownColumns(listed, reader), listed, "nothing was stored");
});

step("a script that reads an answer tells the SQL不明 page by its title", async () => {
  const { pageText } = readGuideSection(process.env.TAVIMO_GUIDE, "When a script fails").blocks;
  assert.ok(pageText, "the guide shows pageText");
  const read = (address) => reader.evaluate(`${pageText}\npageText(${JSON.stringify(encodedAddress(address))})`);
  await assert.rejects(read("/?SQL=部員&HTML=JSON"), /SQL不明/);
  const [names, ...rows] = JSON.parse(await read("/?SQL=部員一覧&HTML=JSON"));
  assert.deepEqual(names, Object.keys(recipe(6).tables[5][0]));
  assert.deepEqual(rows, recipe(6).tables[5].map(Object.values));
});

step("the server wrote no sanitizer report", async () => {
  await site.stop();
  assert.doesNotMatch(site.output, /ERROR: \w+Sanitizer|runtime error:/);
});
