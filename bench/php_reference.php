<?php
// The reference of the CPU figure: the display of a definition as the
// benchmarks' server answers it (the user's row, the menu rows, the
// definition, the template with its include file, the display script on the
// business database, the result sets as bracketed lists in the page slots),
// served by PHP's built-in server from the same files. BENCH_SITE names the
// installation folder. No machine phrase: that child's CPU is not counted on
// either side.
$site = getenv('BENCH_SITE') . '/';
$list = fn(array $values) => '[' . implode(',', array_map(fn($v) => str_replace('</', '<\/',
    json_encode((string) $v, JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES)), $values)) . ']';
$render = function (array $names, array $rows) use ($list) {
  if (!$names || !$rows) return '';
  return $list($names) . ',' . implode(',', array_map($list, $rows));
};
$first = function (SQLite3 $db, string $sql, array $params) {
  $query = $db->prepare($sql);
  foreach ($params as $name => $value) $query->bindValue($name, $value, SQLITE3_TEXT);
  return $query->execute()->fetchArray(SQLITE3_ASSOC);
};
$replace_first = fn(string $page, string $slot, string $value) =>
    ($at = strpos($page, $slot)) === false ? $page : substr_replace($page, $value, $at, strlen($slot));
$defs = new SQLite3($site . 'VADoda.db');
[$user] = explode(':', base64_decode(substr($_SERVER['HTTP_AUTHORIZATION'] ?? '', 6)), 2);
$org = $first($defs, 'SELECT * FROM 利用者情報 WHERE 名前 == :name', [':name' => $user])['所属'];
$menu = $defs->prepare('SELECT * FROM メニュー WHERE 所属 = :org ORDER BY 親, 子, 孫');
$menu->bindValue(':org', $org, SQLITE3_TEXT);
for ($result = $menu->execute(), $menu_rows = []; $row = $result->fetchArray(SQLITE3_NUM);) $menu_rows[] = $row;
$menu_names = array_map(fn($i) => $result->columnName($i), range(0, $result->numColumns() - 1));
$name = $_GET['SQL'];
$definition = $first($defs, 'SELECT * FROM SQL WHERE 名称 = :name', [':name' => $name]);
$page = $first($defs, 'SELECT * FROM HTML WHERE 名称 = :name', [':name' => '一覧表'])['内容'];
$data = new SQLite3(preg_replace('#^\./#', $site, $definition['データベース']));
for ($result = $data->query($definition['表示用のSQL文等']), $rows = []; $row = $result->fetchArray(SQLITE3_NUM);) $rows[] = $row;
$names = array_map(fn($i) => $result->columnName($i), range(0, $result->numColumns() - 1));
$page = preg_replace_callback('/【([^】]*)】/u', fn($m) => file_get_contents($site . 'include/' . $m[1]), $page);
$page = $replace_first($page, '＠データ＠', $render($names, $rows));
$page = $replace_first($page, '＠メニュー＠', $render($menu_names, $menu_rows));
$port = (string) (int) $_SERVER['SERVER_PORT'];
echo str_replace(['＠所属＠', '＠HTML＠', '＠SQL＠', '＠Port＠'], [$org, '一覧表', $name, $port], $page), "\n";
