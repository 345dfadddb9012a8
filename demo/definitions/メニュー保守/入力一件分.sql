--（「操作」＝削除）→削除
--（「名称」＝）→終了
INSERT INTO メニュー (所属, 親, 子, 孫, 名称, URL, 説明)
VALUES ('「所属」', CAST('「親」' AS INTEGER), CAST('「子」' AS INTEGER), CAST('「孫」' AS INTEGER),
        '「名称」', '「URL」', '「説明」');
--→終了
--削除
DELETE FROM メニュー WHERE rowid = CAST('「行」' AS INTEGER);
--終了
