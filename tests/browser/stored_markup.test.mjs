// A product name that would be script if it became markup, entered through
// the sample's product form, runs nothing where the product list shows it:
// the list page, the JSON it shows and the CSV form. A dialog hook, a console
// hook and a page-error hook must stay silent.
//
// Environment (set by run.sh): TAVIMO_BINARY, TAVIMO_INIT_DB, TAVIMO_DEMO,
// TAVIMO_SHOTS.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { DemoSite, launchChromium, newContext, registerAdministrator } from "./demo_site.mjs";

const admin = { username: "kanri", password: "Kanri-2024!" };
const markup = "<img src=x onerror=alert(1)>";
const shots = process.env.TAVIMO_SHOTS;

let site;
let browser;
let page;
// What the hooks heard; each step expects them to stay empty.
const heard = [];

function listen(target) {
  target.on("dialog", async (dialog) => {
    heard.push(`dialog: ${dialog.message()}`);
    await dialog.dismiss();
  });
  target.on("console", (message) => heard.push(`console ${message.type()}: ${message.text()}`));
  target.on("pageerror", (error) => heard.push(`page error: ${error.message}`));
}

// Elements made from the stored value, had it been read as markup.
function injectedElements(target) {
  return target.evaluate(() => document.querySelectorAll("[onerror], img[src='x']").length);
}

// Clicks `selector`; the response of the page that the click loads.
async function submit(selector) {
  const [response] = await Promise.all([page.waitForNavigation(), page.click(selector)]);
  return response;
}

before(async () => {
  site = await DemoSite.fromEnvironment();
  await site.start();
  browser = await launchChromium();
  const context = await newContext(browser, admin);
  page = await context.newPage();
  await registerAdministrator(site, page, admin);
  listen(page);
});

after(async () => {
  await browser?.close();
  await site?.remove();
});

test("the hooks hear a value that becomes markup", async () => {
  const dialog = page.waitForEvent("dialog");
  await page.setContent(`<p>${markup}</p>`);
  assert.equal((await dialog).message(), "1");
  assert.ok(heard.includes("dialog: 1"), `the dialog hook works in this browser: ${heard.join(" | ")}`);
  heard.length = 0;
});

test("the product form stores the name and the list shows it as text", async () => {
  await page.goto(`${site.url}/?SQL=商品一覧&HTML=商品登録`);
  await page.fill('input[name="商品コード:1"]', "X001");
  await page.fill('input[name="商品名:1"]', markup);
  await page.fill('input[name="単価:1"]', "1");
  await page.fill('input[name="在庫数:1"]', "1");
  await submit("form#form button");
  assert.equal(await page.textContent("h1"), "商品一覧");
  await page.locator("#list table").waitFor();
  const names = await page.$$eval("#list table tbody tr", (rows) => rows.map((row) => row.cells[1].textContent));
  assert.deepEqual(names, [markup]);
  assert.equal(await injectedElements(page), 0);
  await page.screenshot({ path: path.join(shots, "stored_markup.png"), fullPage: true });
  assert.deepEqual(heard, []);
});

test("the JSON the list shows carries the same name and runs nothing", async () => {
  const [response] = await Promise.all([page.waitForResponse((r) => r.url().endsWith("/?SQL=JSON")), page.click("#json")]);
  const raw = (await response.body()).toString("utf8");
  assert.ok(!raw.includes("<img"), `no markup in the bytes: ${raw}`);
  await page.locator("#json-text").waitFor();
  const products = JSON.parse(await page.textContent("#json-text"));
  assert.deepEqual(
    products.map((product) => product.商品名),
    [markup],
  );
  // Shown as markup, the value would have made its element at once.
  assert.equal(await injectedElements(page), 0);
  assert.deepEqual(heard, []);
});

test("the CSV form comes as a file, never as a page", async () => {
  await page.goto(`${site.url}/?SQL=商品一覧&HTML=商品一覧`);
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#csv")]);
  const lines = fs.readFileSync(await download.path(), "utf8").trim().split("\n");
  assert.match(lines[1], /^"X001","<img src=x onerror=alert\(1\)>","1","1",/);
  assert.equal(await page.textContent("h1"), "商品一覧", "the list stays in the window");
  assert.equal(await injectedElements(page), 0);
  assert.deepEqual(heard, []);
});
