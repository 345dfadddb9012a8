// Draws bracketed lists as a table: the first list holds the column names,
// every further list one row. Values are set as text, never as markup.
// cells: optional map from a column name to a function (value, row) that
// returns a DOM node for that cell.
function drawTable(container, lists, cells) {
  container.textContent = "";
  if (lists.length < 2) {
    const p = document.createElement("p");
    p.className = "empty";
    p.textContent = "データがありません。";
    container.appendChild(p);
    return;
  }
  const names = lists[0];
  const table = document.createElement("table");
  const head = table.createTHead().insertRow();
  for (const name of names) {
    const th = document.createElement("th");
    th.textContent = name;
    head.appendChild(th);
  }
  const body = table.createTBody();
  for (const values of lists.slice(1)) {
    const tr = body.insertRow();
    const row = Object.fromEntries(names.map((name, i) => [name, values[i]]));
    names.forEach((name, i) => {
      const td = tr.insertCell();
      const value = values[i] === undefined ? "" : values[i];
      if (cells && cells[name]) {
        const node = cells[name](value, row);
        if (node) td.appendChild(node);
      } else {
        td.textContent = value;
        if (value !== "" && !isNaN(Number(value))) td.className = "number";
      }
    });
  }
  container.appendChild(table);
}

// A link to a page of this server with the given query fields.
function pageLink(text, fields) {
  const a = document.createElement("a");
  a.href = "/?" + new URLSearchParams(fields).toString();
  a.textContent = text;
  return a;
}
