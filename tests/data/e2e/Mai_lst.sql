Insert into ABR33a (Sel,DVN,KTONR,NAME,ORT,BETRAG) values ("","Mai_lst","4711","Müller GmbH","Köln","1.234,50");
Insert into ABR33a (Sel,DVN,KTONR,NAME,ORT,BETRAG) values ("","Mai_lst","4712","Bäckerei""Zum Korn""","Düsseldorf","980,00");
Insert into ABR33a (Sel,DVN,KTONR,NAME,ORT,BETRAG) values ("","Mai_lst","4714","Weiß, Anna","Lüdenscheid","12,00");
Insert into ABR33a (Sel,DVN,KTONR,NAME,ORT,BETRAG) values ("","Mai_lst","4718","Café Élysée","","7,10");
Insert into ABR33a (Sel,DVN,KTONR,NAME,ORT,BETRAG) values ("","Mai_lst","4715","ÖZTÜRK & SÖHNE","Überlingen","500,00");
Insert into ABR33a (Sel,DVN,KTONR,NAME,ORT,BETRAG) values ("","Mai_lst","4716","Straße AG","Gießen","75,25");
