SELECT 番号, 顧客名, メモ, 登録日時
  FROM 顧客メモ
 ORDER BY 番号 DESC;
