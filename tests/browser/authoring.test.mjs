// The worked example of the author's guide (docs/authoring.md), followed in
// Debian's Chromium as the guide writes it: the menu entries and buttons it
// names, the field values of its tables and the texts of its code blocks,
// read from the guide itself. Then the finished to-do application is used
// and its pages are checked against the results the guide shows.
//
// Environment (set by run.sh): TAVIMO_BINARY, TAVIMO_INIT_DB, TAVIMO_DEMO,
// TAVIMO_GUIDE, TAVIMO_SHOTS.
import { after, before } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { SampleSession, registerAdministrator, submit } from "./demo_site.mjs";
import { named, readGuideParts } from "./guide.mjs";
import { SampleEditors, definitionEditor, templateEditor } from "./sample_editors.mjs";

const admin = { username: "kanri", password: "Kanri-2024!" };
const shots = process.env.TAVIMO_SHOTS;

const guideStep = readGuideParts(process.env.TAVIMO_GUIDE, "Worked example", "Step");
const session = new SampleSession(path.join(shots, "authoring-failure.png"));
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

// The list as the table shows it: a cell holding a button reads as empty.
async function shownList(columns) {
  const rows = await page.$$eval("#list table", (tables) => {
    const table = tables[0];
    if (!table) return [];
    const names = [...table.tHead.rows[0].cells].map((cell) => cell.textContent);
    return [...table.tBodies[0].rows].map((row) =>
      Object.fromEntries(names.map((name, i) => [name, row.cells[i].querySelector("button") ? "" : row.cells[i].textContent])),
    );
  });
  return rows.map((row) => Object.fromEntries(columns.map((name) => [name, row[name]])));
}

step("step 1: the sample is registered and the administrator signs in", async () => {
  named(guideStep(1), "保守（Web管理者専用）");
  await registerAdministrator(site, page, admin);
  await page.goto(`${site.url}/`);
  assert.equal(await page.textContent("h1"), "メニュー");
});

step("step 2: the definition is created in the SQL editor", async () => {
  const guide = guideStep(2);
  named(guide, definitionEditor.menu, definitionEditor.create, definitionEditor.save);
  assert.deepEqual(Object.keys(guide.blocks), ["入力開始時のSQL文等", "入力一件分のSQL文等", "表示用のSQL文等"]);
  await editors.create(definitionEditor, guide.tables[0], guide.blocks);

  await editors.openMenuItem(definitionEditor.menu);
  assert.ok(await page.locator('#list a:text-is("やること")').count(), "the definition is listed");
});

for (const number of [3, 4]) {
  step(`step ${number}: a template is created in the HTML editor`, async () => {
    const guide = guideStep(number);
    named(guide, templateEditor.menu, templateEditor.create, templateEditor.save);
    await editors.create(templateEditor, guide.tables[0], guide.blocks);
  });
}

step("step 5: the menu entries are added in the menu editor", async () => {
  const guide = guideStep(5);
  const [menu, button] = named(guide, "メニュー", "追加する");
  const rows = guide.tables[0];
  assert.equal(rows.length, 3);
  for (const row of rows) {
    await editors.openMenuItem(menu);
    for (const [field, value] of Object.entries(row)) await page.fill(`form.box [name="${field}"]`, value);
    await submit(page, `form.box button:text-is("${button}")`);
    assert.equal(await page.textContent("h1"), "メニューの編集");
  }
});

step("step 6: the entry form adds three items and the list shows them", async () => {
  const guide = guideStep(6);
  const [section, list, entry, button] = named(guide, "やること", "やること一覧", "やることの登録", "登録する");
  await page.goto(`${site.url}/`);
  const headings = await page.locator("#menu h2").allTextContents();
  assert.deepEqual(headings, ["商品台帳", "顧客", section, "保守（Web管理者専用）"]);
  const items = await page.locator("#menu a").allTextContents();
  assert.ok(items.includes(list), `menu item ${list} in ${items}`);

  await editors.openMenuItem(entry);
  assert.equal(await page.textContent("h1"), entry);
  const [typed, shown] = guide.tables;
  for (const { row, 内容, 期限 } of typed) {
    await page.fill(`[name="内容:${row}"]`, 内容);
    await page.fill(`[name="期限:${row}"]`, 期限);
  }
  await submit(page, `form.box button:text-is("${button}")`);
  assert.equal(await page.textContent("h1"), "やること");
  assert.deepEqual(await shownList(Object.keys(shown[0])), shown);
  assert.equal(await page.locator("#list button:text-is('済にする')").count(), 3);
  assert.match(await page.textContent("#today"), /^\d{4}-\d{2}-\d{2}$/);
  await page.screenshot({ path: path.join(shots, "todo.png"), fullPage: true });
});

step("step 7: the button of an item marks it done", async () => {
  const guide = guideStep(7);
  const [button] = named(guide, "済にする");
  const row = page.locator("#list tbody tr", { hasText: "見積書を送る" });
  await Promise.all([page.waitForNavigation(), row.locator(`button:text-is("${button}")`).click()]);
  const shown = guide.tables[0];
  assert.deepEqual(await shownList(Object.keys(shown[0])), shown);
});

step("step 8: the same list comes out as CSV", async () => {
  const guide = guideStep(8);
  assert.ok(guide.text.includes("`/?SQL=やること&HTML=QX7`"));
  const response = await page.request.get(`${site.url}/?SQL=${encodeURIComponent("やること")}&HTML=QX7`);
  assert.equal(response.status(), 200);
  const text = await response.text();
  assert.ok(text.startsWith("\uFEFF"), "the sample's template QX7 begins with a byte-order mark");
  const lines = text.slice(1).trimEnd().split("\n");
  assert.equal(lines[0], guide.blocks.CSV.trim());
  const shown = guideStep(7).tables[0];
  assert.equal(lines.length, 1 + shown.length);
  shown.forEach((row, i) => assert.ok(lines[i + 1].startsWith(`"${row.番号}","${row.内容}","${row.期限}"`), lines[i + 1]));
});

step("the server wrote no sanitizer report", async () => {
  await site.stop();
  assert.doesNotMatch(site.output, /ERROR: \w+Sanitizer|runtime error:/);
});
