SELECT 名称, 実行権限, データベース, 暗号化,
       CASE WHEN trim(coalesce(入力開始時のSQL文等, '')) = '' THEN '' ELSE '○' END AS 入力開始時,
       CASE WHEN trim(coalesce(入力一件分のSQL文等, '')) = '' THEN '' ELSE '○' END AS 入力一件分,
       CASE WHEN trim(coalesce(表示用のSQL文等, '')) = '' THEN '' ELSE '○' END AS 表示用
  FROM "SQL"
 ORDER BY 名称;
