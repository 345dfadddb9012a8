-- ひな形 VADoda_Init.db の中身。初回登録のときに VADoda.db としてコピーされる。
-- scripts/build_demo_db.sh が demo/ をカレントフォルダにして sqlite3 で流し込む。
-- 長いスクリプトとページは別ファイルにあり、readfile() で読み込む。

PRAGMA encoding = 'UTF-8';

CREATE TABLE "SQL" (
  名称 TEXT PRIMARY KEY,
  実行権限 TEXT NOT NULL DEFAULT '',
  データベース TEXT NOT NULL DEFAULT '',
  暗号化 TEXT NOT NULL DEFAULT '',
  入力開始時のSQL文等 TEXT,
  入力一件分のSQL文等 TEXT,
  表示用のSQL文等 TEXT
);

CREATE TABLE "HTML" (
  名称 TEXT PRIMARY KEY,
  内容 TEXT NOT NULL DEFAULT ''
);

-- 親・子・孫の順に並ぶ。子が 0 の行は見出し、孫が 0 でない行は子の下の項目になる。
CREATE TABLE "メニュー" (
  所属 TEXT NOT NULL,
  親 INTEGER NOT NULL,
  子 INTEGER NOT NULL DEFAULT 0,
  孫 INTEGER NOT NULL DEFAULT 0,
  名称 TEXT NOT NULL,
  URL TEXT NOT NULL DEFAULT '',
  説明 TEXT NOT NULL DEFAULT ''
);

-- 定義 ---------------------------------------------------------------------
-- 業務アプリ（商品台帳）: sample.db を使う。Web管理者と営業が使える。
INSERT INTO "SQL" VALUES ('商品一覧', 'Web管理者,営業', './sample.db', '',
  NULL, NULL,
  CAST(readfile('definitions/商品台帳の準備.sql') || readfile('definitions/商品一覧/表示.sql') AS TEXT));
INSERT INTO "SQL" VALUES ('商品登録', 'Web管理者,営業', './sample.db', '',
  CAST(readfile('definitions/商品台帳の準備.sql') AS TEXT),
  CAST(readfile('definitions/商品登録/入力一件分.sql') AS TEXT),
  CAST(readfile('definitions/商品一覧/表示.sql') AS TEXT));
INSERT INTO "SQL" VALUES ('商品CSV取込', 'Web管理者,営業', './sample.db', '',
  CAST(readfile('definitions/商品台帳の準備.sql') AS TEXT),
  CAST(readfile('definitions/商品CSV取込/入力一件分.sql') AS TEXT),
  CAST(readfile('definitions/商品一覧/表示.sql') AS TEXT));
INSERT INTO "SQL" VALUES ('商品画像登録', 'Web管理者,営業', './sample.db', '',
  CAST(readfile('definitions/商品台帳の準備.sql') AS TEXT),
  CAST(readfile('definitions/商品画像登録/入力一件分.sql') AS TEXT),
  CAST(readfile('definitions/商品一覧/表示.sql') AS TEXT));

-- 暗号化されたデータベース: SQLCipher があれば管理者のパスワードを鍵にして開く。
INSERT INTO "SQL" VALUES ('顧客メモ', 'Web管理者,営業', './secret.db', '有',
  CAST(readfile('definitions/顧客メモ/入力開始時.sql') AS TEXT),
  CAST(readfile('definitions/顧客メモ/入力一件分.sql') AS TEXT),
  CAST(readfile('definitions/顧客メモ/入力開始時.sql') || readfile('definitions/顧客メモ/表示.sql') AS TEXT));

-- 保守: VADoda.db 自身の表を読み書きする。Web管理者だけが使える。
INSERT INTO "SQL" VALUES ('定義一覧', 'Web管理者', './VADoda.db', '',
  NULL, NULL,
  CAST(readfile('definitions/定義一覧/表示.sql') AS TEXT));
INSERT INTO "SQL" VALUES ('SQL編集', 'Web管理者', './VADoda.db', '',
  NULL, NULL,
  CAST(readfile('definitions/SQL編集/表示.sql') AS TEXT));
INSERT INTO "SQL" VALUES ('テンプレート一覧', 'Web管理者', './VADoda.db', '',
  NULL, NULL,
  CAST(readfile('definitions/テンプレート一覧/表示.sql') AS TEXT));
INSERT INTO "SQL" VALUES ('HTML編集', 'Web管理者', './VADoda.db', '',
  NULL, NULL,
  CAST(readfile('definitions/HTML編集/表示.sql') AS TEXT));
INSERT INTO "SQL" VALUES ('SQL・HTML作成', 'Web管理者', './VADoda.db', '',
  NULL,
  CAST(readfile('definitions/SQL・HTML作成/入力一件分.sql') AS TEXT),
  CAST(readfile('definitions/SQL・HTML作成/表示.sql') AS TEXT));
INSERT INTO "SQL" VALUES ('メニュー保守', 'Web管理者', './VADoda.db', '',
  NULL,
  CAST(readfile('definitions/メニュー保守/入力一件分.sql') AS TEXT),
  CAST(readfile('definitions/メニュー保守/表示.sql') AS TEXT));
INSERT INTO "SQL" VALUES ('利用者登録', 'Web管理者', './VADoda.db', '',
  NULL,
  CAST(readfile('definitions/利用者登録/入力一件分.sql') AS TEXT),
  CAST(readfile('definitions/利用者登録/表示.sql') AS TEXT));

-- テンプレート ------------------------------------------------------------------
INSERT INTO "HTML" VALUES ('メニュー', CAST(readfile('templates/メニュー.html') AS TEXT));
INSERT INTO "HTML" VALUES ('一覧表', CAST(readfile('templates/一覧表.html') AS TEXT));
INSERT INTO "HTML" VALUES ('SQL不明', CAST(readfile('templates/SQL不明.html') AS TEXT));
INSERT INTO "HTML" VALUES ('JSON', CAST(readfile('templates/JSON.txt') AS TEXT));
INSERT INTO "HTML" VALUES ('QX7', CAST(readfile('templates/QX7.txt') AS TEXT));
INSERT INTO "HTML" VALUES ('商品一覧', CAST(readfile('templates/商品一覧.html') AS TEXT));
INSERT INTO "HTML" VALUES ('商品登録', CAST(readfile('templates/商品登録.html') AS TEXT));
INSERT INTO "HTML" VALUES ('商品CSV取込', CAST(readfile('templates/商品CSV取込.html') AS TEXT));
INSERT INTO "HTML" VALUES ('商品画像登録', CAST(readfile('templates/商品画像登録.html') AS TEXT));
INSERT INTO "HTML" VALUES ('顧客メモ', CAST(readfile('templates/顧客メモ.html') AS TEXT));
INSERT INTO "HTML" VALUES ('定義一覧', CAST(readfile('templates/定義一覧.html') AS TEXT));
INSERT INTO "HTML" VALUES ('SQL編集画面', CAST(readfile('templates/SQL編集画面.html') AS TEXT));
INSERT INTO "HTML" VALUES ('テンプレート一覧', CAST(readfile('templates/テンプレート一覧.html') AS TEXT));
INSERT INTO "HTML" VALUES ('HTML編集画面', CAST(readfile('templates/HTML編集画面.html') AS TEXT));
INSERT INTO "HTML" VALUES ('保存結果', CAST(readfile('templates/保存結果.html') AS TEXT));
INSERT INTO "HTML" VALUES ('メニュー保守', CAST(readfile('templates/メニュー保守.html') AS TEXT));
INSERT INTO "HTML" VALUES ('利用者登録', CAST(readfile('templates/利用者登録.html') AS TEXT));

-- メニュー ---------------------------------------------------------------------
INSERT INTO "メニュー" (所属, 親, 子, 孫, 名称, URL, 説明) VALUES
  ('Web管理者', 1, 0, 0, '商品台帳', '', ''),
  ('Web管理者', 1, 1, 0, '商品一覧', '/?SQL=商品一覧&HTML=商品一覧', '商品を探して一覧で見ます。JSON と CSV でも取り出せます。'),
  ('Web管理者', 1, 2, 0, '商品登録', '/?SQL=商品一覧&HTML=商品登録', '一度に 5 件まで商品を登録・更新します。'),
  ('Web管理者', 1, 3, 0, 'CSV取込', '/?SQL=商品一覧&HTML=商品CSV取込', 'CSV の文字かファイルから商品をまとめて登録します。'),
  ('Web管理者', 1, 4, 0, '商品画像', '/?SQL=商品一覧&HTML=商品画像登録', '商品ごとに画像を一枚登録します。'),
  ('Web管理者', 2, 0, 0, '顧客', '', ''),
  ('Web管理者', 2, 1, 0, '顧客メモ', '/?SQL=顧客メモ&HTML=顧客メモ', '暗号化されたデータベースに顧客のメモを残します。'),
  ('Web管理者', 9, 0, 0, '保守（Web管理者専用）', '', ''),
  ('Web管理者', 9, 1, 0, '定義（SQL）', '/?SQL=定義一覧&HTML=定義一覧', '定義の一覧です。名称を選ぶと SQL を編集できます。'),
  ('Web管理者', 9, 1, 1, '新しい定義', '/?SQL=SQL編集&HTML=SQL編集画面', ''),
  ('Web管理者', 9, 2, 0, 'テンプレート（HTML）', '/?SQL=テンプレート一覧&HTML=テンプレート一覧', 'テンプレートの一覧です。名称を選ぶと HTML を編集できます。'),
  ('Web管理者', 9, 2, 1, '新しいテンプレート', '/?SQL=HTML編集&HTML=HTML編集画面', ''),
  ('Web管理者', 9, 3, 0, 'メニュー', '/?SQL=メニュー保守&HTML=メニュー保守', 'この画面の項目を所属ごとに追加・削除します。'),
  ('Web管理者', 9, 4, 0, '利用者', '/?SQL=利用者登録&HTML=利用者登録', '営業などの利用者を登録・削除します。'),
  ('Web管理者', 9, 5, 0, 'ファイルのアップロード', '/upload', 'ファイルを images フォルダーに置きます。'),
  ('営業', 1, 0, 0, '商品台帳', '', ''),
  ('営業', 1, 1, 0, '商品一覧', '/?SQL=商品一覧&HTML=商品一覧', '商品を探して一覧で見ます。'),
  ('営業', 1, 2, 0, '商品登録', '/?SQL=商品一覧&HTML=商品登録', '一度に 5 件まで商品を登録・更新します。'),
  ('営業', 1, 3, 0, 'CSV取込', '/?SQL=商品一覧&HTML=商品CSV取込', 'CSV から商品をまとめて登録します。'),
  ('営業', 1, 4, 0, '商品画像', '/?SQL=商品一覧&HTML=商品画像登録', '商品ごとに画像を一枚登録します。'),
  ('営業', 2, 0, 0, '顧客', '', ''),
  ('営業', 2, 1, 0, '顧客メモ', '/?SQL=顧客メモ&HTML=顧客メモ', '顧客のメモを残します。');
