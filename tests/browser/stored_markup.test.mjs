// A product name that would be script if it became markup, entered through
// the sample's product form, runs nothing where the product list shows it:
// the list page, the JSON form and the CSV form. A dialog hook, a console
// hook and a page-error hook must stay silent.
//
// Environment (set by run.sh): TAVIMO_BINARY, TAVIMO_INIT_DB, TAVIMO_DEMO,
// TAVIMO_SHOTS.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { chromium } from "playwright-core";
import { DemoSite } from "./demo_site.mjs";

const chromiumFlags = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--no-first-run",
  "--disable-background-networking",
];
const admin = { username: "kanri", password: "Kanri-2024!" };
const markup = "<img src=x onerror=alert(1)>";
const shots = process.env.TAVIMO_SHOTS;

let site;
let browser;
let page;
// What the hooks heard; each step expects them to stay empty.
const heard = [];

// The first-run registration takes the administrator from a plain form POST.
function register() {
  const body = new URLSearchParams({ 管理者名: admin.username, パスワード: admin.password }).toString();
  return new Promise((resolve, reject) => {
    const request = http.request(
      {
        host: "127.0.0.1",
        port: site.port,
        path: "/",
        method: "POST",
        // The server answers one request per connection: no pooled socket.
        agent: false,
        headers: { "Content-Type": "application/x-www-form-urlencoded", "Content-Length": Buffer.byteLength(body) },
      },
      (response) => {
        response.resume();
        response.on("end", () => resolve(response.statusCode));
      },
    );
    request.once("error", reject);
    request.end(body);
  });
}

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

async function submit(selector) {
  const [response] = await Promise.all([page.waitForNavigation(), page.click(selector)]);
  return response;
}

before(async () => {
  site = await DemoSite.fromEnvironment();
  await site.start();
  assert.equal(await register(), 401, "the registration answers with the challenge");
  await site.restart();
  browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: chromiumFlags });
  const context = await browser.newContext({ httpCredentials: admin, locale: "ja-JP" });
  page = await context.newPage();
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

test("the JSON form carries the same name and runs nothing", async () => {
  // The page's load waits for its images, so a dialog from one has been heard.
  const response = await submit("#json button");
  assert.deepEqual(heard, []);
  assert.equal(await injectedElements(page), 0);
  const raw = await response.text();
  assert.ok(!raw.includes("<img"), `no markup in the bytes: ${raw}`);
  const products = JSON.parse(await page.evaluate(() => document.body.textContent));
  assert.deepEqual(
    products.map((product) => product.商品名),
    [markup],
  );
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
