// A page of another site cannot make a signed-in user's browser submit to the
// server: the product form, copied onto a page of a second origin (a small
// server of this test on another port), is refused and stores nothing, while
// the same form on the site itself stores its product. A link from the other
// page that only displays still works.
//
// Environment (set by run.sh): TAVIMO_BINARY, TAVIMO_INIT_DB, TAVIMO_DEMO,
// TAVIMO_SHOTS (folder for the screenshots a person can look at).
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import path from "node:path";
import { DemoSite, launchChromium, newContext } from "./demo_site.mjs";

const admin = { username: "kanri", password: "Kanri-2024!" };
const formPath = "/?SQL=商品一覧&HTML=商品登録";
const listPath = "/?SQL=商品一覧&HTML=商品一覧";

let site;
let other;
let browser;
let page;

// Sends a request to the site from node itself (no browser, so no origin
// headers), on a connection of its own: the server closes every connection
// after its answer, so a kept-alive one could already be gone.
function request(method, pathAndQuery, { body = "", auth = false } = {}) {
  const headers = { "Content-Type": "application/x-www-form-urlencoded", "Content-Length": Buffer.byteLength(body) };
  if (auth) headers.Authorization = `Basic ${Buffer.from(`${admin.username}:${admin.password}`).toString("base64")}`;
  return new Promise((resolve, reject) => {
    const sent = http.request({ host: "127.0.0.1", port: site.port, method, path: encodeURI(pathAndQuery), headers, agent: false }, (response) => {
      const chunks = [];
      response.on("data", (chunk) => chunks.push(chunk));
      response.on("end", () => resolve({ status: response.statusCode, body: Buffer.concat(chunks).toString("utf8") }));
    });
    sent.once("error", reject);
    sent.end(body);
  });
}

// Serves `html` at "/" on a free loopback port: the page of the other site.
function serveOtherSite(html) {
  return new Promise((resolve) => {
    const server = http.createServer((_, response) => {
      response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
      response.end(html);
    });
    server.listen(0, "127.0.0.1", () => resolve(server));
  });
}

before(async () => {
  site = await DemoSite.fromEnvironment();
  await site.start();
  const form = new URLSearchParams({ 管理者名: admin.username, パスワード: admin.password }).toString();
  assert.equal((await request("POST", "/", { body: form })).status, 401, "registered, then challenged");
  await site.restart();

  // The site's own product form, with its action pointing back at the site.
  const own = await request("GET", formPath, { auth: true });
  assert.equal(own.status, 200);
  const copied = own.body.replace('action="/"', `action="${site.url}/"`);
  assert.notEqual(copied, own.body, "the copy posts to the site");
  const links = `<p><a id="list" href="${site.url}${listPath}">list</a> <a id="qx7" href="${site.url}/?SQL=${encodeURIComponent("商品登録")}&${encodeURIComponent("商品コード")}=X003&HTML=QX7">csv</a></p>`;
  other = await serveOtherSite(copied.replace("</main>", `${links}</main>`));

  browser = await launchChromium();
  const context = await newContext(browser, admin);
  page = await context.newPage();
  // Signed in: the browser holds the credentials for the site.
  await page.goto(`${site.url}${listPath}`);
  assert.equal(await page.textContent("h1"), "商品一覧");
});

after(async () => {
  await browser?.close();
  other?.close();
  await site?.remove();
});

async function fillFirstRow(code, name) {
  await page.fill('input[name="商品コード:1"]', code);
  await page.fill('input[name="商品名:1"]', name);
  await page.fill('input[name="単価:1"]', "100");
  await page.fill('input[name="在庫数:1"]', "1");
}

async function productCodes() {
  const listed = await request("GET", listPath, { auth: true });
  return [...listed.body.matchAll(/"(X\d{3})"/g)].map((match) => match[1]);
}

test("the form on a page of another origin is refused and stores nothing", async () => {
  const otherUrl = `http://127.0.0.1:${other.address().port}/`;
  await page.goto(otherUrl);
  await fillFirstRow("X001", "他所から");
  const [response] = await Promise.all([page.waitForNavigation(), page.click("form#form button")]);
  assert.equal(response.status(), 403);
  assert.match(await page.textContent("body"), /another site/);
  await page.screenshot({ path: path.join(process.env.TAVIMO_SHOTS, "cross_origin.png"), fullPage: true });
  assert.deepEqual(await productCodes(), []);

  // A link that turns into a submission is refused too; one that only
  // displays is served.
  await page.goto(otherUrl);
  const [qx7] = await Promise.all([page.waitForNavigation(), page.click("#qx7")]);
  assert.equal(qx7.status(), 403);
  assert.deepEqual(await productCodes(), []);
  await page.goto(otherUrl);
  const [list] = await Promise.all([page.waitForNavigation(), page.click("#list")]);
  assert.equal(list.status(), 200);
  assert.equal(await page.textContent("h1"), "商品一覧");
});

test("the same form on the site itself stores the product", async () => {
  await page.goto(`${site.url}${formPath}`);
  await fillFirstRow("X002", "自サイトから");
  const [response] = await Promise.all([page.waitForNavigation(), page.click("form#form button")]);
  assert.equal(response.status(), 200);
  assert.equal(await page.textContent("h1"), "商品一覧");
  assert.deepEqual(await productCodes(), ["X002"]);
});
