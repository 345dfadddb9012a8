// The sample's editor screens as an author uses them: a definition or a
// template is created, or opened from its list, through the menu, its fields
// filled and its texts pasted, and saved.
import assert from "node:assert/strict";
import { submit } from "./demo_site.mjs";

// What the author opens and presses, as the guide names them.
export const definitionEditor = { menu: "定義（SQL）", create: "新しい定義を作る", save: "保存する", title: "定義の編集" };
export const templateEditor = { menu: "テンプレート（HTML）", create: "新しいテンプレートを作る", save: "保存する", title: "テンプレートの編集" };

export class SampleEditors {
  constructor(page, site) {
    this.page = page;
    this.site = site;
  }

  async openMenuItem(name) {
    await this.page.goto(`${this.site.url}/`);
    await submit(this.page, `#menu a:text-is("${name}")`);
  }

  // fields: rows of "field | value"; texts: the textareas' contents by name.
  async create(editor, fields, texts) {
    const page = this.page;
    await this.openMenuItem(editor.menu);
    await submit(page, `a:text-is("${editor.create}")`);
    assert.equal(await page.textContent("h1"), editor.title);
    for (const { field, value } of fields) await page.fill(`[name="${field}"]`, value);
    for (const [field, text] of Object.entries(texts)) await page.fill(`textarea[name="${field}"]`, text);
    await submit(page, `form.box button:text-is("${editor.save}")`);
    assert.equal(await page.textContent("h1"), "保存しました");
  }

  // Opens the stored definition or template `name` from the editor's list and
  // saves it changed: `changes` maps a field to its new value, or to a
  // function from the value the screen shows to the new one.
  async edit(editor, name, changes) {
    const page = this.page;
    await this.openMenuItem(editor.menu);
    await submit(page, `#list a:text-is("${name}")`);
    assert.equal(await page.textContent("h1"), editor.title);
    for (const [field, change] of Object.entries(changes)) {
      const input = page.locator(`form.box [name="${field}"]`);
      await input.fill(typeof change === "function" ? change(await input.inputValue()) : change);
    }
    await submit(page, `form.box button:text-is("${editor.save}")`);
    assert.equal(await page.textContent("h1"), "保存しました");
  }
}
