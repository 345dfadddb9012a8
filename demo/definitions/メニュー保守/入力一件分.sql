--（「操作」＝削除）→削除
--（「名称」＝）→終了
-- メニューの JavaScript を壊す文字（" \ < >）は全角にして保存する。
INSERT INTO メニュー (所属, 親, 子, 孫, 名称, URL, 説明)
VALUES ('「所属」',
        CAST('「親」' AS INTEGER), CAST('「子」' AS INTEGER), CAST('「孫」' AS INTEGER),
        replace(replace(replace(replace('「名称」', '"', '＂'), '\', '＼'), '<', '＜'), '>', '＞'),
        replace(replace(replace(replace('「URL」', '"', '%22'), '\', '%5C'), '<', '%3C'), '>', '%3E'),
        replace(replace(replace(replace('「説明」', '"', '＂'), '\', '＼'), '<', '＜'), '>', '＞'));
--→終了
--削除
DELETE FROM メニュー WHERE rowid = CAST('「行」' AS INTEGER);
--終了
