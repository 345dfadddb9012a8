-- 編集する定義を一行読む。値は HTML の属性と textarea にそのまま入るので、& < " を文字参照にしておく。
SELECT replace(replace(replace(名称, '&', '&amp\;'), '<', '&lt\;'), '"', '&quot\;') AS 名称,
       replace(replace(replace(実行権限, '&', '&amp\;'), '<', '&lt\;'), '"', '&quot\;') AS 実行権限,
       replace(replace(replace(データベース, '&', '&amp\;'), '<', '&lt\;'), '"', '&quot\;') AS データベース,
       replace(replace(replace(暗号化, '&', '&amp\;'), '<', '&lt\;'), '"', '&quot\;') AS 暗号化,
       replace(replace(replace(coalesce(入力開始時のSQL文等, ''), '&', '&amp\;'), '<', '&lt\;'), '"', '&quot\;') AS 入力開始時のSQL文等,
       replace(replace(replace(coalesce(入力一件分のSQL文等, ''), '&', '&amp\;'), '<', '&lt\;'), '"', '&quot\;') AS 入力一件分のSQL文等,
       replace(replace(replace(coalesce(表示用のSQL文等, ''), '&', '&amp\;'), '<', '&lt\;'), '"', '&quot\;') AS 表示用のSQL文等
  FROM "SQL"
 WHERE 名称 = '「名称」';
