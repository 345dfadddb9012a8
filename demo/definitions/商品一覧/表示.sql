SELECT 商品コード, 商品名, 単価, 在庫数, 画像, 更新日時
  FROM 商品
 WHERE 商品コード LIKE '%「検索」%' OR 商品名 LIKE '%「検索」%'
 ORDER BY 商品コード;
