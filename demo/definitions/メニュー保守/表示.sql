SELECT rowid AS 行, 所属, 親, 子, 孫, 名称, URL, 説明
  FROM メニュー
 ORDER BY 所属, 親, 子, 孫;
