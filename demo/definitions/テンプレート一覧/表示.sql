SELECT 名称, length(内容) AS 文字数
  FROM "HTML"
 ORDER BY 名称;
