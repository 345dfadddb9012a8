// A fresh copy of the sample installation in a temporary folder, served by
// the real binary on a free port, and stopped by the process id it started.
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import os from "node:os";
import path from "node:path";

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

  // The site that run.sh names in the environment: TAVIMO_BINARY,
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
    for (let attempt = 0; attempt < 200; attempt++) {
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
    const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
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
