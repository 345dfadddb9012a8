--（「顧客名」＝）→終了
INSERT INTO 顧客メモ (顧客名, メモ, 登録日時)
VALUES (replace(replace(replace(replace('「顧客名」', '"', '＂'), '\', '＼'), '<', '＜'), '>', '＞'),
        replace(replace(replace(replace('「メモ」', '"', '＂'), '\', '＼'), '<', '＜'), '>', '＞'),
        '『今日時』');
--終了
