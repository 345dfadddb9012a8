SELECT '「種別」' AS 種別,
       replace(replace(replace('「名称」', '&', '&amp\;'), '<', '&lt\;'), '"', '&quot\;') AS 名称,
       CASE WHEN '「削除」' = 'する' THEN '削除しました' ELSE '保存しました' END AS 結果;
