// What a person does with the sample installation, in Debian's Chromium:
// register the administrator, sign in, use the product application (several
// records in one form, search, CSV and JSON forms, a picture, CSV import),
// the enciphered database, the maintenance screens, and an ordinary group.
//
// Environment (set by run.sh): TAVIMO_BINARY, TAVIMO_INIT_DB, TAVIMO_DEMO,
// TAVIMO_SHOTS (folder for the screenshots a person can look at).
import { after, before } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { SampleSession, newContext } from "./demo_site.mjs";
import { makePng } from "./png.mjs";

const admin = { username: "kanri", password: "Kanri-2024!" };
const sales = { username: "山田", password: "yamada-pass" };
const shots = process.env.TAVIMO_SHOTS;

// The steps build on each other (see SampleSession).
const session = new SampleSession(path.join(shots, "failure.png"));
const step = (name, body) => session.step(name, body);
let site;
let browser;
let page;

before(async () => {
  await session.open(admin);
  ({ site, browser, page } = session);
});

after(() => session.close());

async function submit(target, selector) {
  await Promise.all([target.waitForNavigation(), target.click(selector)]);
}

async function openMenuItem(name) {
  await page.goto(`${site.url}/`);
  await submit(page, `#menu a:text-is("${name}")`);
}

async function listRows(target = page) {
  return target.$$eval("#list table tbody tr", (rows) =>
    rows.map((row) => [...row.cells].map((cell) => cell.textContent)),
  );
}

function get(pathAndQuery, headers = {}) {
  return new Promise((resolve, reject) => {
    http
      .get({ host: "127.0.0.1", port: site.port, path: pathAndQuery, headers }, (response) => {
        const chunks = [];
        response.on("data", (chunk) => chunks.push(chunk));
        response.on("end", () => resolve({ status: response.statusCode, body: Buffer.concat(chunks) }));
      })
      .once("error", reject);
  });
}

function sqlcipherInstalled() {
  try {
    return /libsqlcipher\.so/.test(execFileSync("/sbin/ldconfig", ["-p"], { encoding: "utf8" }));
  } catch {
    return false;
  }
}

step("the first visit registers the administrator and shows the start page", async () => {
  await page.goto(`${site.url}/`);
  assert.equal(await page.title(), "初期設定画面");
  await page.fill('input[name="管理者名"]', admin.username);
  await page.fill('input[name="パスワード"]', admin.password);
  // The submission is answered with the challenge; the browser repeats it
  // with the credentials and then gets the start page.
  await submit(page, 'input[type="submit"]');
  assert.equal(await page.textContent("h1"), "Web管理者の登録が終わりました");
  assert.ok(fs.existsSync(site.file("VADoda.db")));
});

step("after a restart the signed-in administrator gets the menu of the group", async () => {
  await site.restart();
  assert.equal((await get("/")).status, 401, "no credentials, no page");
  const wrong = Buffer.from(`${admin.username}:wrong`).toString("base64");
  assert.equal((await get("/", { Authorization: `Basic ${wrong}` })).status, 401);

  await page.goto(`${site.url}/`);
  assert.equal(await page.textContent("h1"), "メニュー");
  assert.match(await page.textContent("#group"), /^Web管理者\(.*\)$/s, "a local client also sees the addresses");
  const items = await page.locator("#menu a").allTextContents();
  for (const item of ["商品一覧", "商品登録", "CSV取込", "商品画像", "顧客メモ", "定義（SQL）", "テンプレート（HTML）", "利用者"]) {
    assert.ok(items.includes(item), `menu item ${item} in ${items}`);
  }
  assert.deepEqual(await page.locator("#menu h2").allTextContents(), ["商品台帳", "顧客", "保守（Web管理者専用）"]);
  await page.screenshot({ path: path.join(shots, "menu.png"), fullPage: true });
});

step("one form adds several products as numbered records and the list shows them", async () => {
  await openMenuItem("商品登録");
  const products = [
    ["A001", "ボールペン", "120", "50"],
    ["A002", 'ノート"A4"', "180", "30"],
    ["A003", "消しゴム", "80", "100"],
  ];
  for (const [n, [code, name, price, stock]] of products.entries()) {
    await page.fill(`input[name="商品コード:${n + 1}"]`, code);
    await page.fill(`input[name="商品名:${n + 1}"]`, name);
    await page.fill(`input[name="単価:${n + 1}"]`, price);
    await page.fill(`input[name="在庫数:${n + 1}"]`, stock);
  }
  await submit(page, "form#form button");
  assert.equal(await page.textContent("h1"), "商品一覧");
  const rows = await listRows();
  assert.deepEqual(
    rows.map((row) => row.slice(0, 4)),
    [
      ["A001", "ボールペン", "120", "50"],
      ["A002", 'ノート"A4"', "180", "30"],
      ["A003", "消しゴム", "80", "100"],
    ],
  );
});

step("the search field narrows the list", async () => {
  await page.fill("#search", "消し");
  await submit(page, 'form.box button');
  assert.deepEqual((await listRows()).map((row) => row[0]), ["A003"]);
  assert.equal(await page.inputValue("#search"), "消し");
});

step("the list opens in CSV and JSON form", async () => {
  await page.goto(`${site.url}/?SQL=商品一覧&HTML=商品一覧`);
  // CSV text comes as a file to save, never as a page.
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#csv")]);
  const lines = fs.readFileSync(await download.path(), "utf8").trim().split("\n");
  const stamp = '"\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}"';
  assert.equal(lines.length, 4);
  assert.equal(lines[0], '"商品コード","商品名","単価","在庫数","画像","更新日時"');
  assert.match(lines[1], new RegExp(`^"A001","ボールペン","120","50","",${stamp}$`));
  assert.match(lines[2], new RegExp(`^"A002","ノート""A4""","180","30","",${stamp}$`));

  // The page fetches the JSON and shows it. Read by a program, the same
  // request's bytes parse as they come: no byte-order mark, which JSON
  // readers refuse.
  await page.click("#json");
  await page.locator("#json-text").waitFor();
  const json = JSON.parse(await page.textContent("#json-text"));
  const answer = await page.request.post(`${site.url}/?SQL=JSON`, { form: { SQL: "商品一覧", HTML: "JSON" } });
  assert.equal(answer.status(), 200);
  assert.deepEqual(JSON.parse((await answer.body()).toString("utf8")), json);
  assert.equal(json.length, 3);
  assert.deepEqual(
    { ...json[2], 更新日時: "" },
    { 商品コード: "A003", 商品名: "消しゴム", 単価: "80", 在庫数: "100", 画像: "", 更新日時: "" },
  );
  assert.match(json[2].更新日時, /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/);
});

step("a product picture is stored under images and shown from there", async () => {
  const picture = makePng(48, 32);
  await openMenuItem("商品画像");
  await page.selectOption("#code", "A001");
  await page.setInputFiles("#file", { name: "Photo.PNG", mimeType: "image/png", buffer: picture });
  await submit(page, "form.box button");

  assert.deepEqual(fs.readFileSync(site.file("images", "items", "A001.png")), picture);
  const image = page.locator("#list img").first();
  await image.waitFor();
  assert.match(await image.getAttribute("src"), /^\/images\/items\/A001\.png\?/);
  await page.waitForFunction(() => document.querySelector("#list img").complete);
  assert.equal(await image.evaluate((img) => img.naturalWidth), 48, "the browser loaded and decoded the picture");
  const served = await get("/images/items/A001.png");
  assert.equal(served.status, 200, "pictures need no credentials");
  assert.deepEqual(served.body, picture);
  await page.screenshot({ path: path.join(shots, "list.png"), fullPage: true });
});

step("products are imported from an uploaded CSV file and from CSV text", async () => {
  await openMenuItem("CSV取込");
  const file = "\uFEFF商品コード,商品名,単価,在庫数\r\nB001,クリップ,50,500\r\nB002,ホチキス,600,12\r\n";
  await page.setInputFiles("#csv-file", { name: "商品.csv", mimeType: "text/csv", buffer: Buffer.from(file) });
  await submit(page, "form.box button");
  let rows = await listRows();
  assert.deepEqual(rows.find((row) => row[0] === "B001").slice(0, 4), ["B001", "クリップ", "50", "500"]);
  assert.deepEqual(rows.find((row) => row[0] === "B002").slice(0, 4), ["B002", "ホチキス", "600", "12"]);

  await openMenuItem("CSV取込");
  await page.fill("#csv-text", 'C001,"付箋, 大",300,20\nA003,消しゴム（白）,90,80');
  await submit(page, "form.box button");
  rows = await listRows();
  assert.deepEqual(rows.find((row) => row[0] === "C001").slice(0, 4), ["C001", "付箋, 大", "300", "20"]);
  assert.deepEqual(rows.find((row) => row[0] === "A003").slice(0, 4), ["A003", "消しゴム（白）", "90", "80"]);
  assert.equal(rows.length, 6);
});

step("customer notes go to the database marked as enciphered", async () => {
  await openMenuItem("顧客メモ");
  await page.fill("#customer", "株式会社サンプル");
  await page.fill("#memo", "来週訪問\n見積もりを送る");
  await submit(page, "form.box button");
  const rows = await listRows();
  assert.equal(rows.length, 1);
  assert.equal(rows[0][1], "株式会社サンプル");
  assert.equal(rows[0][2], "来週訪問\n見積もりを送る");

  const header = fs.readFileSync(site.file("secret.db")).subarray(0, 16).toString("latin1");
  if (sqlcipherInstalled()) {
    assert.notEqual(header, "SQLite format 3\0", "secret.db is enciphered with the administrator's password");
  } else {
    assert.equal(header, "SQLite format 3\0");
  }
});

step("a template edited in the maintenance screen changes the page", async () => {
  await openMenuItem("テンプレート（HTML）");
  await submit(page, '#list a:text-is("商品一覧")');
  const editor = page.locator("#content");
  const text = await editor.inputValue();
  // The editor shows the markers as written, not expanded.
  for (const marker of ["<h1>商品一覧</h1>", "【table.js】", "[＠データ＠]", "【style.css】"]) {
    assert.ok(text.includes(marker), `editor shows ${marker}`);
  }
  await editor.fill(text.replace("<h1>商品一覧</h1>", "<h1>商品一覧（編集済み）</h1>"));
  await submit(page, "form.box button");
  assert.equal(await page.textContent("h1"), "保存しました");

  await page.goto(`${site.url}/?SQL=商品一覧&HTML=商品一覧`);
  assert.equal(await page.textContent("h1"), "商品一覧（編集済み）");
  assert.equal((await listRows()).length, 6, "the rest of the template still works");
});

step("a definition's SQL edited in the maintenance screen changes the list", async () => {
  await openMenuItem("定義（SQL）");
  await submit(page, '#list a:text-is("商品一覧")');
  const view = page.locator("#view");
  const script = await view.inputValue();
  assert.ok(script.includes("'%「検索」%'"), "the editor shows the field markers as written");
  assert.equal(await page.inputValue("#rights"), "Web管理者,営業");
  await view.fill(script.replace("ORDER BY 商品コード;", "ORDER BY 商品コード DESC;"));
  await submit(page, "form.box button");
  assert.equal(await page.textContent("h1"), "保存しました");

  await page.goto(`${site.url}/?SQL=商品一覧&HTML=商品一覧`);
  assert.deepEqual((await listRows()).map((row) => row[0]), ["C001", "B002", "B001", "A003", "A002", "A001"]);
});

step("an ordinary group sees its own menu and cannot use the maintenance screens", async () => {
  await openMenuItem("利用者");
  await page.fill("#user", sales.username);
  await page.fill("#password", sales.password);
  await page.fill("#group", "営業");
  await submit(page, "form.box button");
  assert.ok((await listRows()).some((row) => row[0].startsWith(sales.username)));

  const context = await newContext(browser, sales);
  const salesPage = await context.newPage();
  await salesPage.goto(`${site.url}/`);
  assert.match(await salesPage.textContent("#group"), /^営業/);
  const items = await salesPage.locator("#menu a").allTextContents();
  assert.ok(items.includes("商品一覧"));
  assert.ok(!items.includes("テンプレート（HTML）"), `no maintenance in ${items}`);

  await salesPage.goto(`${site.url}/?SQL=定義一覧&HTML=定義一覧`);
  assert.equal(await salesPage.title(), "SQL不明");
  assert.equal((await salesPage.textContent("#name")).trim(), "定義一覧");

  await salesPage.goto(`${site.url}/?SQL=商品一覧&HTML=商品一覧`);
  assert.equal((await listRows(salesPage)).length, 6);
  await context.close();
});

step("the server wrote no sanitizer report", async () => {
  await site.stop();
  assert.doesNotMatch(site.output, /ERROR: \w+Sanitizer|runtime error:/);
});
