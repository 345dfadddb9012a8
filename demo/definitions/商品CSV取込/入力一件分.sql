-- CSV の一行ごとに一回ずつ動く。列は 商品コード,商品名,単価,在庫数 の順。
-- 見出しの行と、商品コードが空の行は飛ばす。
--（「列:1」＝）→終了
--（「列:1」＝商品コード）→終了
INSERT OR REPLACE INTO 商品 (商品コード, 商品名, 単価, 在庫数, 画像, 更新日時)
VALUES ('「列:1」',
        replace(replace(replace(replace('「列:2」', '"', '＂'), '\', '＼'), '<', '＜'), '>', '＞'),
        CAST('「列:3」' AS INTEGER),
        CAST('「列:4」' AS INTEGER),
        coalesce((SELECT 画像 FROM 商品 WHERE 商品コード = '「列:1」'), ''),
        '『今日時』');
--終了
