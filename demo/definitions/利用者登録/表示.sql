SELECT 名前, 所属
  FROM 利用者情報
 WHERE 所属 <> 'Web管理者'
 ORDER BY 所属, 名前;
