-- 編集するテンプレートを一行読む。値は HTML の属性と textarea にそのまま入るので、& < " を文字参照にしておく。
SELECT replace(replace(replace(名称, '&', '&amp\;'), '<', '&lt\;'), '"', '&quot\;') AS 名称,
       replace(replace(replace(内容, '&', '&amp\;'), '<', '&lt\;'), '"', '&quot\;') AS 内容
  FROM "HTML"
 WHERE 名称 = '「名称」';
