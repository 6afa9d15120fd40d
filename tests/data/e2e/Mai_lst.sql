Insert into ABR33a (Sel,DVN,KTONR,NAME,ORT,BETRAG) values ("","Mai_lst","4711","M¸ller GmbH","Kˆln","1.234,50");
Insert into ABR33a (Sel,DVN,KTONR,NAME,ORT,BETRAG) values ("","Mai_lst","4712","B‰ckerei""Zum Korn""","D¸sseldorf","980,00");
Insert into ABR33a (Sel,DVN,KTONR,NAME,ORT,BETRAG) values ("","Mai_lst","4714","Weiﬂ, Anna","L¸denscheid","12,00");
Insert into ABR33a (Sel,DVN,KTONR,NAME,ORT,BETRAG) values ("","Mai_lst","4718","CafÇ êlysÇe","","7,10");
Insert into ABR33a (Sel,DVN,KTONR,NAME,ORT,BETRAG) values ("","Mai_lst","4715","÷ZT‹RK & S÷HNE","‹berlingen","500,00");
Insert into ABR33a (Sel,DVN,KTONR,NAME,ORT,BETRAG) values ("","Mai_lst","4716","Straﬂe AG","Gieﬂen","75,25");
