// A fresh copy of the sample installation in a temporary folder, served by
// the real binary on a free port, and stopped by the process id it started.
import { spawn } from "node:child_process";
import { test } from "node:test";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import os from "node:os";
import path from "node:path";

// How long a test waits for the server or the browser to start, and for a
// page or an element: generous, since a busy machine is slow at both.
const kStartWaitMs = 120_000;
const kPageWaitMs = 60_000;

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once("error", reject);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

function answers(port) {
  return new Promise((resolve) => {
    const request = http.get({ host: "127.0.0.1", port, path: "/images/" }, (response) => {
      response.resume();
      resolve(true);
    });
    request.once("error", () => resolve(false));
    request.setTimeout(2000, () => request.destroy());
  });
}

export class DemoSite {
  // binary: the built server; initDb: the built VADoda_Init.db; demoDir: the
  // repository's demo/ folder (menu/ and include/ are copied from it).
  static async create({ binary, initDb, demoDir }) {
    const port = await freePort();
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tavimo-browser-"));
    const executable = path.join(dir, `TavimoWebSystem:${port}`);
    fs.copyFileSync(binary, executable);
    fs.chmodSync(executable, 0o755);
    fs.copyFileSync(initDb, path.join(dir, "VADoda_Init.db"));
    fs.cpSync(path.join(demoDir, "menu"), path.join(dir, "menu"), { recursive: true });
    fs.cpSync(path.join(demoDir, "include"), path.join(dir, "include"), { recursive: true });
    fs.mkdirSync(path.join(dir, "images", "items"), { recursive: true });
    return new DemoSite(dir, port, executable);
  }

  // The site from the environment that run.sh sets: TAVIMO_BINARY,
  // TAVIMO_INIT_DB and TAVIMO_DEMO.
  static fromEnvironment() {
    return DemoSite.create({
      binary: process.env.TAVIMO_BINARY,
      initDb: process.env.TAVIMO_INIT_DB,
      demoDir: process.env.TAVIMO_DEMO,
    });
  }

  constructor(dir, port, executable) {
    this.dir = dir;
    this.port = port;
    this.executable = executable;
    this.url = `http://127.0.0.1:${port}`;
    this.child = null;
    this.output = "";
  }

  file(...parts) {
    return path.join(this.dir, ...parts);
  }

  async start() {
    if (this.child) throw new Error("the server is already running");
    const child = spawn(this.executable, [], { cwd: this.dir, stdio: ["ignore", "pipe", "pipe"] });
    child.stdout.on("data", (bytes) => (this.output += bytes));
    child.stderr.on("data", (bytes) => (this.output += bytes));
    this.child = child;
    const exited = new Promise((resolve) => child.once("exit", (code) => resolve(code)));
    this.exited = exited;
    const giveUp = Date.now() + kStartWaitMs;
    while (Date.now() < giveUp) {
      const early = await Promise.race([exited, new Promise((r) => setTimeout(() => r(undefined), 50))]);
      if (early !== undefined) {
        this.child = null;
        throw new Error(`the server ended at start (status ${early}):\n${this.output}`);
      }
      if (await answers(this.port)) return;
    }
    throw new Error(`the server did not answer on port ${this.port}:\n${this.output}`);
  }

  async stop() {
    if (!this.child) return;
    const child = this.child;
    this.child = null;
    child.kill("SIGTERM");
    const timer = setTimeout(() => child.kill("SIGKILL"), kPageWaitMs);
    await this.exited;
    clearTimeout(timer);
  }

  async restart() {
    await this.stop();
    await this.start();
  }

  async remove() {
    await this.stop();
    fs.rmSync(this.dir, { recursive: true, force: true });
  }
}

// Debian's Chromium, headless, without the background traffic of a fresh
// profile. Playwright gives every launch a new, empty user data folder.
export const chromiumFlags = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export async function launchChromium() {
  const { chromium } = await import("playwright-core");
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: chromiumFlags,
    timeout: kStartWaitMs,
  });
}

// A browser context whose pages sign in with `credentials` (none when
// undefined) and wait generously for pages and elements.
export async function newContext(browser, credentials) {
  const context = await browser.newContext({ httpCredentials: credentials, locale: "ja-JP" });
  context.setDefaultTimeout(kPageWaitMs);
  return context;
}

// Clicks `selector` and waits for the page that the click loads.
export async function submit(page, selector) {
  await Promise.all([page.waitForNavigation(), page.click(selector)]);
}

// The first-run registration as a person does it on a fresh site: the form,
// the challenge that the browser answers with the page's credentials, the
// start page; then the restart into the full service. `page` belongs to a
// browser context whose httpCredentials are `admin`.
export async function registerAdministrator(site, page, admin) {
  await page.goto(`${site.url}/`);
  await page.fill('input[name="管理者名"]', admin.username);
  await page.fill('input[name="パスワード"]', admin.password);
  await submit(page, 'input[type="submit"]');
  if (!fs.existsSync(site.file("VADoda.db"))) throw new Error("the registration created no VADoda.db");
  await site.restart();
}

// One browser page on a fresh sample site, for tests whose steps build on
// each other: after a failing step the later ones are skipped, and the page
// at the failure (a screenshot at `failureShot`), the server's output and
// log.txt are kept for a person to look at. The site comes from run.sh's
// environment: TAVIMO_BINARY, TAVIMO_INIT_DB and TAVIMO_DEMO.
export class SampleSession {
  constructor(failureShot) {
    this.failureShot = failureShot;
    this.failed = false;
  }

  // Starts the site and opens a page whose browser signs in with `credentials`.
  async open(credentials) {
    this.site = await DemoSite.fromEnvironment();
    await this.site.start();
    this.browser = await launchChromium();
    const context = await newContext(this.browser, credentials);
    this.page = await context.newPage();
  }

  step(name, body) {
    test(name, async (t) => {
      if (this.failed) return t.skip("an earlier step failed");
      try {
        await body();
      } catch (error) {
        this.failed = true;
        await this.page?.screenshot({ path: this.failureShot, fullPage: true }).catch(() => {});
        throw error;
      }
    });
  }

  async close() {
    await this.browser?.close();
    if (!this.site) return;
    if (this.failed) {
      console.log(`page at the failure: ${this.failureShot}`);
      console.log(`server output:\n${this.site.output}`);
      const log = this.site.file("log.txt");
      if (fs.existsSync(log)) console.log(`log.txt:\n${fs.readFileSync(log, "utf8")}`);
    }
    await this.site.remove();
  }
}
