-- メモの改行は一覧の JavaScript の文字列の中で \n として書く。
SELECT 番号, 顧客名, replace(replace(メモ, char(13), ''), char(10), '\n') AS メモ, 登録日時
  FROM 顧客メモ
 ORDER BY 番号 DESC;
