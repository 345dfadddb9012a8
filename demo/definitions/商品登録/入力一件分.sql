-- 行番号:1 から行番号:5 までの行ごとに一回ずつ動く。商品コードが空の行は飛ばす。
--（「商品コード」＝）→終了
-- 一覧の JavaScript を壊す文字（" \ < >）は全角にして保存する。
-- 画像は商品画像登録で付けたものを残す。
INSERT OR REPLACE INTO 商品 (商品コード, 商品名, 単価, 在庫数, 画像, 更新日時)
VALUES ('「商品コード」',
        replace(replace(replace(replace('「商品名」', '"', '＂'), '\', '＼'), '<', '＜'), '>', '＞'),
        CAST('「単価」' AS INTEGER),
        CAST('「在庫数」' AS INTEGER),
        coalesce((SELECT 画像 FROM 商品 WHERE 商品コード = '「商品コード」'), ''),
        '『今日時』');
--終了
